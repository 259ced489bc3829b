#!/usr/bin/env bash
# Measures gridleaf-measure on a 600 dpi Letter scan, 5100 x 6600 pixels, a
# grey PNG made by the tests' scan simulator, against reading the same scan
# alone with the same library (decode_scan): the median, over interleaved
# pairs of runs, of the time ratio, with the quartiles as its spread; and
# gridleaf-measure's peak resident memory over the grey picture's size.
# Targets: a ratio of at most 2, and memory of at most 3 times the picture.
# Exits with status 1 when a target is missed.
#   bench/measure_scan.sh BUILD [PAIRS]
# BUILD is a build folder made with the tests and -DGRIDLEAF_BENCHMARKS=ON;
# PAIRS are 41 unless given, here or as MEASURE_PAIRS.
set -euo pipefail
export LC_ALL=C
build=${1:?usage: bench/measure_scan.sh BUILD [PAIRS]}
pairs=${2:-${MEASURE_PAIRS:-41}}
measure=$build/measure/gridleaf-measure
simulate=$build/tests/simulator/simulate_scan
decode=$build/bench/decode_scan
run_pairs=$build/bench/run_pairs
for program in "$measure" "$simulate" "$decode" "$run_pairs"; do
    [ -x "$program" ] || { echo "measure_scan.sh: no $program: build with the tests and -DGRIDLEAF_BENCHMARKS=ON" >&2; exit 2; }
done
command -v /usr/bin/time >/dev/null || { echo "measure_scan.sh: needs /usr/bin/time (Debian: time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A scan cropped to the sheet, as a scanner set to Letter makes it.
"$simulate" --glass 215.9,279.4 --at 0,0 "$work/scan.png" >/dev/null
size=$("$decode" "$work/scan.png")
echo "a 600 dpi Letter scan, $size pixels, grey PNG of $(stat -c %s "$work/scan.png") bytes"

failed=0
"$run_pairs" "$pairs" "$measure" "$work/scan.png" --vs "$decode" "$work/scan.png" >"$work/pairs"
sort -n "$work/pairs" | awk -v n="$pairs" '
    { r[NR] = $1 }
    END {
        printf "  %-46s %6.2f (quartiles %.2f to %.2f)   (target: at most 2)\n",
               "time over reading the scan alone", r[int((n + 1) / 2)], r[int((n + 3) / 4)], r[int((3 * n + 1) / 4)]
        exit !(r[int((n + 1) / 2)] <= 2)
    }' || failed=1
peak_kib=$(/usr/bin/time -f %M "$measure" "$work/scan.png" 2>&1 >/dev/null | tail -1)
awk -v kib="$peak_kib" -v size="$size" 'BEGIN {
    split(size, s, " x "); picture = s[1] * s[2] / 1024
    printf "  %-46s %6.2f (%.1f MiB)   (target: at most 3)\n", "peak memory over the grey picture", kib / picture, kib / 1024
    exit !(kib / picture <= 3) }' || failed=1
exit "$failed"
