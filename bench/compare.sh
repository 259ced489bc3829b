#!/usr/bin/env bash
# Measures the Release build writing a Letter page of pattern 1 to /dev/null
# and checks it against its targets:
#   - user-space instructions for the whole run, counted by callgrind
#     (repeatable on a busy machine): at most 18 million with g++ and 20
#     million with clang++;
#   - peak resident memory: at most 6 MiB;
#   - wall time: the median, over interleaved pairs of runs, of its time
#     over that of cat moving the same page file to /dev/null: at most 1
#     (the runs are timed by bench/run_pairs.cpp).
# Also prints the run's page faults and, with strace installed, its write
# calls.  Exits non-zero when a target is missed.
#   bench/compare.sh [PAIRS]      (PAIRS of timed runs, 41 by default)
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-41}
max_gcc_instructions=18000000
max_clang_instructions=20000000
max_rss_kib=6144
max_ratio=1

for tool in valgrind /usr/bin/time g++; do
    command -v "$tool" >/dev/null || { echo "compare.sh: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Builds with compiler $1 into build-bench-$1 and prints the executable.
build() {
    local dir=$source_dir/build-bench-$1
    CXX=$1 cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DGRIDLEAF_BENCHMARKS=ON >/dev/null
    cmake --build "$dir" -j2 --target gridleaf run_pairs >/dev/null
    echo "$dir/driver/gridleaf"
}

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

failed=0
check() {  # check DESCRIPTION VALUE LIMIT: the value must be at most the limit
    if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
        printf '  %-44s %14s   (target: at most %s)\n' "$1" "$2" "$3"
    else
        printf '  %-44s %14s   MISSED: target at most %s\n' "$1" "$2" "$3"
        failed=1
    fi
}

gcc_exe=$(build g++)
"$gcc_exe" >"$work/page.pbm"
echo "gridleaf, Letter, pattern 1, $(stat -c %s "$work/page.pbm") bytes to /dev/null"

check "instructions, g++" "$(instructions "$gcc_exe")" "$max_gcc_instructions"
if command -v clang++ >/dev/null; then
    check "instructions, clang++" "$(instructions "$(build clang++)")" "$max_clang_instructions"
else
    echo "  (clang++ not installed: its figure is not measured)"
fi

read -r rss_kib faults < <({ /usr/bin/time -f '%M %R' "$gcc_exe" >/dev/null; } 2>&1)
check "peak resident memory, KiB" "$rss_kib" "$max_rss_kib"
printf '  %-44s %14s\n' "page faults" "$faults"
if command -v strace >/dev/null; then
    printf '  %-44s %14s\n' "write calls" \
        "$(strace -c -e trace=write -o "$work/strace" "$gcc_exe" >/dev/null && awk '$NF == "write" { print $4 }' "$work/strace")"
fi

# Interleaved pairs, each command first in every other pair, spawned by a
# small timer rather than by this shell, whose own fork would add the same
# milliseconds to both and so pull the ratio towards 1.
"$(dirname "$gcc_exe")/../bench/run_pairs" "$pairs" "$gcc_exe" --vs cat "$work/page.pbm" >"$work/times"
# The median, and the lower and upper quartiles as the spread.
quartiles() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], v[int((3 * NR + 1) / 4)] }'; }
printf '  %-44s %14s\n' "wall time, gridleaf (ms): quartiles" "$(cut -d' ' -f2 "$work/times" | quartiles)"
printf '  %-44s %14s\n' "wall time, cat (ms): quartiles" "$(cut -d' ' -f3 "$work/times" | quartiles)"
printf '  %-44s %14s\n' "time ratio to cat: quartiles" "$(cut -d' ' -f1 "$work/times" | quartiles)"
check "median time ratio to cat, $pairs pairs" \
    "$(cut -d' ' -f1 "$work/times" | quartiles | awk '{ printf "%.2f", $2 }')" "$max_ratio"

exit "$failed"
