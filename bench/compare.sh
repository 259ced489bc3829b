#!/usr/bin/env bash
# Measures the Release build writing a Letter page of pattern 1 to /dev/null.
# Fails only on the figures that hold from machine to machine:
#   - user-space instructions for the whole run, counted by callgrind: at
#     most 18 million with g++ and 20 million with clang++;
#   - peak resident memory: at most 6 MiB;
#   - page faults: at most 200, where the system gives huge pages on request
#     (transparent_hugepage not "never"); elsewhere the canvas takes a
#     thousand small pages, and the figure is only reported.
# Reports without a target the wall time, which moves with the machine and
# its load: the median, over interleaved pairs of runs, of the run's time
# over that of cat moving the same page to /dev/null (the runs are timed
# by bench/run_pairs.cpp), with the quartiles as the spread.  And the cost
# of the Debian package's build (dynamic, hardened) against the source
# build: its instructions, and the median time ratio of the two.
# With strace installed, also reports the run's write calls (write and
# writev).  The builds go to a temporary folder, removed at the end.
#   bench/compare.sh [PAIRS]
# PAIRS of timed runs are 41 unless given, here or in the environment as
# COMPARE_PAIRS (as the tests do, to run the documented command as written
# with a few).
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-${COMPARE_PAIRS:-41}}
max_gcc_instructions=18000000
max_clang_instructions=20000000
max_rss_kib=6144
max_faults=200

for tool in valgrind /usr/bin/time g++; do
    command -v "$tool" >/dev/null || { echo "compare.sh: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build NAME COMPILER [CMAKE OPTION...]: builds into $work/NAME.
build() {
    local dir=$work/$1 compiler=$2
    shift 2
    CXX=$compiler cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
    cmake --build "$dir" -j2 --target gridleaf >/dev/null
}

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

failed=0
check() {  # check DESCRIPTION VALUE LIMIT: the value must be at most the limit
    if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
        printf '  %-46s %14s   (target: at most %s)\n' "$1" "$2" "$3"
    else
        printf '  %-46s %14s   MISSED: target at most %s\n' "$1" "$2" "$3"
        failed=1
    fi
}
report() {  # report DESCRIPTION VALUE
    printf '  %-46s %14s\n' "$1" "$2"
}

# The median, and the lower and upper quartiles as the spread.
quartiles() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], v[int((3 * NR + 1) / 4)] }'; }

build source g++ -DGRIDLEAF_BENCHMARKS=ON
cmake --build "$work/source" -j2 --target run_pairs >/dev/null
gridleaf=$work/source/driver/gridleaf
run_pairs=$work/source/bench/run_pairs
"$gridleaf" >"$work/page.pbm"
echo "gridleaf, Letter, pattern 1, $(stat -c %s "$work/page.pbm") bytes to /dev/null"

check "instructions, g++" "$(instructions "$gridleaf")" "$max_gcc_instructions"
if command -v clang++ >/dev/null; then
    build clang clang++
    check "instructions, clang++" "$(instructions "$work/clang/driver/gridleaf")" "$max_clang_instructions"
else
    echo "  (clang++ not installed: its figure is not measured)"
fi

read -r rss_kib faults < <({ /usr/bin/time -f '%M %R' "$gridleaf" >/dev/null; } 2>&1)
check "peak resident memory, KiB" "$rss_kib" "$max_rss_kib"
huge_pages=$(sed -n 's/.*\[\(.*\)\].*/\1/p' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || true)
if [ -n "$huge_pages" ] && [ "$huge_pages" != never ]; then
    check "page faults (huge pages: $huge_pages)" "$faults" "$max_faults"
else
    report "page faults (no huge pages on request)" "$faults"
fi
if command -v strace >/dev/null; then
    strace -c -e trace=write,writev -o "$work/strace" "$gridleaf" >/dev/null
    report "write calls (write and writev)" \
        "$(awk '$NF == "write" || $NF == "writev" { n += $4 } END { print n + 0 }' "$work/strace")"
fi

# Interleaved pairs, each command first in every other pair, spawned by a
# small timer rather than by this shell, whose own fork would add the same
# milliseconds to both and so pull the ratio towards 1.
"$run_pairs" "$pairs" "$gridleaf" --vs cat "$work/page.pbm" >"$work/times"
report "wall time, gridleaf (ms): quartiles" "$(cut -d' ' -f2 "$work/times" | quartiles)"
report "wall time, cat (ms): quartiles" "$(cut -d' ' -f3 "$work/times" | quartiles)"
report "time ratio to cat, $pairs pairs: quartiles" "$(cut -d' ' -f1 "$work/times" | quartiles)"

# The package's build: dynamic and hardened, where dpkg's tools are.
if command -v dpkg-shlibdeps >/dev/null; then
    build package g++ -DGRIDLEAF_DEB=ON
    package=$work/package/driver/gridleaf
    cmp -s "$work/page.pbm" <("$package") || { echo "compare.sh: the package's build writes another page" >&2; exit 1; }
    report "instructions, the package's build" "$(instructions "$package")"
    "$run_pairs" "$pairs" "$package" --vs "$gridleaf" >"$work/times"
    report "time ratio to the source build: quartiles" "$(cut -d' ' -f1 "$work/times" | quartiles)"
else
    echo "  (dpkg-dev not installed: the package's build is not measured)"
fi

exit "$failed"
