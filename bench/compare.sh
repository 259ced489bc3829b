#!/usr/bin/env bash
# Measures the Release build, as a plain configure makes it (linked
# dynamically, with link-time optimisation), writing a Letter page of
# pattern 1 to /dev/null.  Fails only on the figures that hold from machine
# to machine:
#   - user-space instructions for the whole run, counted by callgrind: at
#     most 14 million, with g++, with clang++ and in the Debian package's
#     build;
#   - peak resident memory: at most 6 MiB;
#   - page faults: at most 200, where the system gives huge pages on request
#     (transparent_hugepage not "never"); elsewhere the canvas takes a
#     thousand small pages, and the figure is only reported.
# Reports without a target the static build's instructions, and the wall
# times, which move with the machine and its load: the median, over
# interleaved pairs of runs, of the run's time over that of cat moving the
# same page to /dev/null (the runs are timed by bench/run_pairs.cpp), with
# the quartiles as the spread; and so the package's build (dynamic,
# hardened) against the static build (-DGRIDLEAF_STATIC=ON).  With strace
# installed, also reports the run's write calls (write and writev).  The
# builds go to a temporary folder, removed at the end, or to the folder that
# COMPARE_WORK names, where they stay for the next run with the same source,
# which then makes again only what has changed, and configures again only
# where the CMake files have changed or the build reads dpkg-buildflags
# (the tests keep theirs so).  A figure that needs a tool that is not
# installed is a line in brackets that names it.
#   bench/compare.sh [PAIRS]
# PAIRS of timed runs are 41 unless given, here or in the environment as
# COMPARE_PAIRS (as the tests do, to run the documented command as written
# with a few).
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-${COMPARE_PAIRS:-41}}
max_instructions=14000000
max_rss_kib=6144
max_faults=200

for tool in valgrind /usr/bin/time g++; do
    command -v "$tool" >/dev/null || { echo "compare.sh: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
builds=$work
if [ -n "${COMPARE_WORK:-}" ]; then
    mkdir -p "$COMPARE_WORK"
    builds=$(cd "$COMPARE_WORK" && pwd)
fi

# build NAME COMPILER [CMAKE OPTION...]: builds gridleaf into $builds/NAME,
# and with -DGRIDLEAF_BENCHMARKS=ON run_pairs too.  A kept folder that was
# configured and built with the same compiler and options is not configured
# again: its build tool does that itself when a CMake file has changed,
# and a configure would only read the same files again.  The package's
# build is, as it reads dpkg-buildflags, which the sources do not fix.
build() {
    local dir=$builds/$1 compiler=$2 targets=(gridleaf) made_by
    shift 2
    [[ " $* " != *" -DGRIDLEAF_BENCHMARKS=ON "* ]] || targets+=(run_pairs)
    made_by="CXX=$compiler ${CMAKE_GENERATOR:-} -S $source_dir -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $*"
    if [ "$builds" = "$work" ] || [[ " $* " == *" -DGRIDLEAF_DEB=ON "* ]] || [ ! -f "$dir/configured" ] ||
        [ "$(<"$dir/configured")" != "$made_by" ]; then
        rm -f "$dir/configured"
        CXX=$compiler cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
    fi
    cmake --build "$dir" -j2 --target "${targets[@]}" >/dev/null
    [ "$builds" = "$work" ] || echo "$made_by" >"$dir/configured"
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

build default g++ -DGRIDLEAF_BENCHMARKS=ON
# Kept aside: in a temporary folder the static build is this one's objects
# linked again.
gridleaf=$work/gridleaf
cp "$builds/default/driver/gridleaf" "$gridleaf"
run_pairs=$builds/default/bench/run_pairs
"$gridleaf" >"$work/page.pbm"
echo "gridleaf, Letter, pattern 1, $(stat -c %s "$work/page.pbm") bytes to /dev/null"

check "instructions, g++" "$(instructions "$gridleaf")" "$max_instructions"
if command -v clang++ >/dev/null; then
    build clang clang++
    check "instructions, clang++" "$(instructions "$builds/clang/driver/gridleaf")" "$max_instructions"
else
    echo "  (clang++ not installed, Debian: clang llvm: its figure is not measured)"
fi
# The package's build: dynamic and hardened, where dpkg's tools are.
if command -v dpkg-buildflags >/dev/null; then
    build package g++ -DGRIDLEAF_DEB=ON
    package=$builds/package/driver/gridleaf
    cmp -s "$work/page.pbm" <("$package") || { echo "compare.sh: the package's build writes another page" >&2; exit 1; }
    check "instructions, the package's build" "$(instructions "$package")" "$max_instructions"
else
    package=
    echo "  (dpkg-dev not installed: the package's build is not measured)"
fi
# The same objects as the default build's (a static link changes only the
# link), so in a temporary folder that build's folder, configured again,
# links it.  Kept builds have a folder of their own for it, where neither
# is linked again at the next run.
if [ "$builds" = "$work" ]; then
    cmake -S "$source_dir" -B "$builds/default" -DGRIDLEAF_STATIC=ON >/dev/null
    cmake --build "$builds/default" -j2 --target gridleaf >/dev/null
    static=$builds/default/driver/gridleaf
else
    build static g++ -DGRIDLEAF_STATIC=ON
    static=$builds/static/driver/gridleaf
fi
cmp -s "$work/page.pbm" <("$static") || { echo "compare.sh: the static build writes another page" >&2; exit 1; }
report "instructions, the static build" "$(instructions "$static")"

read -r rss_kib faults < <({ /usr/bin/time -f '%M %R' "$gridleaf" >/dev/null; } 2>&1)
check "peak resident memory, KiB" "$rss_kib" "$max_rss_kib"
read -r static_rss_kib static_faults < <({ /usr/bin/time -f '%M %R' "$static" >/dev/null; } 2>&1)
report "peak resident memory, static build, KiB" "$static_rss_kib"
huge_pages=$(sed -n 's/.*\[\(.*\)\].*/\1/p' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || true)
if [ -n "$huge_pages" ] && [ "$huge_pages" != never ]; then
    check "page faults (huge pages: $huge_pages)" "$faults" "$max_faults"
else
    report "page faults (no huge pages on request)" "$faults"
fi
report "page faults, static build" "$static_faults"
if command -v strace >/dev/null; then
    strace -c -e trace=write,writev -o "$work/strace" "$gridleaf" >/dev/null
    report "write calls (write and writev)" \
        "$(awk '$NF == "write" || $NF == "writev" { n += $4 } END { print n + 0 }' "$work/strace")"
else
    echo "  (strace not installed, Debian: strace: the write calls are not counted)"
fi

# Interleaved pairs, each command first in every other pair, spawned by a
# small timer rather than by this shell, whose own fork would add the same
# milliseconds to both and so pull the ratio towards 1.
"$run_pairs" "$pairs" "$gridleaf" --vs cat "$work/page.pbm" >"$work/times"
report "wall time, gridleaf (ms): quartiles" "$(cut -d' ' -f2 "$work/times" | quartiles)"
report "wall time, cat (ms): quartiles" "$(cut -d' ' -f3 "$work/times" | quartiles)"
report "time ratio to cat, $pairs pairs: quartiles" "$(cut -d' ' -f1 "$work/times" | quartiles)"
"$run_pairs" "$pairs" "$static" --vs cat "$work/page.pbm" >"$work/times"
report "static build's time ratio to cat: quartiles" "$(cut -d' ' -f1 "$work/times" | quartiles)"
if [ -n "$package" ]; then
    "$run_pairs" "$pairs" "$package" --vs "$static" >"$work/times"
    report "time ratio, package to static build: quartiles" "$(cut -d' ' -f1 "$work/times" | quartiles)"
fi

exit "$failed"
