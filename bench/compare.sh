#!/usr/bin/env bash
# Measures the Release build writing a Letter page of pattern 1 to /dev/null
# and checks it against its targets:
#   - user-space instructions for the whole run, counted by callgrind
#     (repeatable on a busy machine): at most 60 million with g++, and the
#     clang++ build within 1.5 times the g++ one;
#   - peak resident memory: at most 8 MiB;
#   - wall time: the median, over interleaved pairs of runs, of its time
#     over that of cat moving the same page file to /dev/null: at most 4.
# Prints the figures and exits non-zero when a target is missed.
#   bench/compare.sh [PAIRS]      (PAIRS of timed runs, 31 by default)
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-31}
max_instructions=60000000
max_clang_over_gcc=1.5
max_rss_kib=8192
max_ratio=4

for tool in valgrind /usr/bin/time g++; do
    command -v "$tool" >/dev/null || { echo "compare.sh: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Builds with compiler $1 into build-bench-$1 and prints the executable.
build() {
    local dir=$source_dir/build-bench-$1
    CXX=$1 cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGRIDLEAF_TESTS=OFF >/dev/null
    cmake --build "$dir" -j2 --target gridleaf >/dev/null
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

gcc_instructions=$(instructions "$gcc_exe")
check "instructions, g++" "$gcc_instructions" "$max_instructions"
if command -v clang++ >/dev/null; then
    clang_instructions=$(instructions "$(build clang++)")
    printf '  %-44s %14s\n' "instructions, clang++" "$clang_instructions"
    check "clang++ / g++ instructions" \
        "$(awk -v c="$clang_instructions" -v g="$gcc_instructions" 'BEGIN { printf "%.2f", c / g }')" \
        "$max_clang_over_gcc"
else
    echo "  (clang++ not installed: its figure is not measured)"
fi

rss_kib=$({ /usr/bin/time -f %M "$gcc_exe" >/dev/null; } 2>&1)
check "peak resident memory, KiB" "$rss_kib" "$max_rss_kib"

# Interleaved, so that whatever else the machine does falls on both alike.
for ((i = 0; i < pairs; i++)); do
    start=$EPOCHREALTIME
    "$gcc_exe" >/dev/null
    middle=$EPOCHREALTIME
    cat "$work/page.pbm" >/dev/null
    end=$EPOCHREALTIME
    echo "$start $middle $end"
done | awk '{ print ($2 - $1) / ($3 - $2), ($2 - $1) * 1000, ($3 - $2) * 1000 }' >"$work/times"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '  %-44s %14s\n' "median wall time, gridleaf (ms)" "$(cut -d' ' -f2 "$work/times" | median)"
printf '  %-44s %14s\n' "median wall time, cat (ms)" "$(cut -d' ' -f3 "$work/times" | median)"
check "median time ratio to cat, $pairs pairs" \
    "$(cut -d' ' -f1 "$work/times" | median | awk '{ printf "%.2f", $1 }')" "$max_ratio"

exit "$failed"
