#!/usr/bin/env bash
# Measures gridleaf-measure on a 600 dpi Letter scan, 5100 x 6600 pixels, a
# grey PNG made by the tests' scan simulator, against reading the same scan
# alone with the same library (decode_scan): the median, over interleaved
# pairs of runs, of the time ratio, with the quartiles as its spread; and
# gridleaf-measure's peak resident memory over the grey picture's size, the
# most that any of those runs took.
# Targets: a ratio of at most 2, and memory of at most 3 times the picture.
# Exits with status 1 when a target is missed.
#   bench/measure_scan.sh BUILD [PAIRS]
# BUILD is a build folder made with the tests and -DGRIDLEAF_BENCHMARKS=ON;
# PAIRS are 41 unless given, here or as MEASURE_PAIRS.  The scan is made in
# a temporary folder, removed at the end, or kept in the folder that
# MEASURE_WORK names for the next run, which makes it again only when the
# simulator is another program or the scan is not the one made.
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scans=$work
if [ -n "${MEASURE_WORK:-}" ]; then
    mkdir -p "$MEASURE_WORK"
    scans=$MEASURE_WORK
fi
scan=$scans/scan.png
# A scan cropped to the sheet, as a scanner set to Letter makes it.  A kept
# one is known by its note: the simulator's SHA-256 and arguments, then the
# scan's SHA-256 and size.
simulate_args=(--glass "215.9,279.4" --at "0,0")
made_by="$(sha256sum <"$simulate") ${simulate_args[*]}"
note=$scans/scan.note
if [ -f "$scan" ] && [ -f "$note" ] && [ "$(sed -n 1p "$note")" = "$made_by" ] &&
    [ "$(sed -n 2p "$note")" = "$(sha256sum <"$scan")" ]; then
    size=$(sed -n 3p "$note")
else
    rm -f "$note"
    "$simulate" "${simulate_args[@]}" "$scan" >/dev/null
    size=$("$decode" "$scan")
    printf '%s\n' "$made_by" "$(sha256sum <"$scan")" "$size" >"$note"
fi
echo "a 600 dpi Letter scan, $size pixels, grey PNG of $(stat -c %s "$scan") bytes"

failed=0
"$run_pairs" "$pairs" "$measure" "$scan" --vs "$decode" "$scan" >"$work/pairs"
sort -n "$work/pairs" | awk -v n="$pairs" '
    { r[NR] = $1 }
    END {
        printf "  %-46s %6.2f (quartiles %.2f to %.2f)   (target: at most 2)\n",
               "time over reading the scan alone", r[int((n + 1) / 2)], r[int((n + 3) / 4)], r[int((3 * n + 1) / 4)]
        exit !(r[int((n + 1) / 2)] <= 2)
    }' || failed=1
peak_kib=$(sort -n -k4 "$work/pairs" | tail -1 | cut -d' ' -f4)
awk -v kib="$peak_kib" -v size="$size" 'BEGIN {
    split(size, s, " x "); picture = s[1] * s[2] / 1024
    printf "  %-46s %6.2f (%.1f MiB)   (target: at most 3)\n", "peak memory over the grey picture", kib / picture, kib / 1024
    exit !(kib / picture <= 3) }' || failed=1
exit "$failed"
