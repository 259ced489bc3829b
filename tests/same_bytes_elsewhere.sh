#!/usr/bin/env bash
# Runs gridleaf as built for another machine (cross-built here for ARM and
# s390x), and checks that it writes byte for byte the pages of the native
# build and refuses an unknown pattern with the same message and status.
#   aarch64  under qemu-aarch64: no SSE2, so the portable row code.
#   s390x    under qemu-s390x: the portable code on a big-endian machine.
#   sse2     the native build itself under qemu-x86_64 as a processor
#            without AVX2: the run-time choice takes the SSE2 row code;
#   avx2     the same as one with AVX2 but without AVX-512.
#   windows  gridleaf.exe under Wine: a stream left in text mode would turn
#            "\n" into "\r\n" in the page and in the message.  The program
#            and the Wine prefix are the ones that the tests
#            documented_cross_build_commands and wine_prefix_made leave in
#            WORK_DIR.
# Usage: same_bytes_elsewhere.sh TARGET NATIVE_GRIDLEAF SOURCE_DIR WORK_DIR
set -euo pipefail
target=$1
native=$2
source=$3
work=$4

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"

case $target in
windows)
    skipped_fixture "$work/skipped" documented_cross_build_commands
    need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need wine wine ;;
aarch64) need aarch64-linux-gnu-g++ g++-aarch64-linux-gnu; need qemu-aarch64 qemu-user ;;
s390x) need s390x-linux-gnu-g++ g++-s390x-linux-gnu; need qemu-s390x qemu-user ;;
sse2 | avx2)
    need qemu-x86_64 qemu-user
    if [ "$(uname -m)" != x86_64 ]; then
        echo "SKIP: the $target row code is x86-64's, and this machine is $(uname -m)"
        exit "${GRIDLEAF_SKIPPED:-77}"
    elif [ "${GRIDLEAF_SANITIZED:-0}" = 1 ]; then
        echo "SKIP: a sanitized gridleaf does not run under qemu-user; a build without the sanitizers runs this"
        exit "${GRIDLEAF_SKIPPED:-77}"
    fi
    ;;
*) echo "same_bytes_elsewhere.sh: unknown target $target" >&2; exit 2 ;;
esac
skip_without_needed

mkdir -p "$work"
case $target in
aarch64 | s390x)
    # The build folder is kept from run to run.  Configured once with these
    # settings, it is only built again: the build configures itself again
    # where a CMakeLists.txt or the toolchain file has changed.
    configure=(cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/$target-linux-gnu.cmake"
        -DCMAKE_BUILD_TYPE=Release -DGRIDLEAF_WERROR=ON -DBUILD_TESTING=OFF)
    if [ ! -f "$work/build/CMakeCache.txt" ] || [ "$(cat "$work/configured-with.txt" 2>/dev/null)" != "${configure[*]}" ]; then
        rm -f "$work/configured-with.txt"
        "${configure[@]}" >/dev/null
        echo "${configure[*]}" >"$work/configured-with.txt"
    fi
    cmake --build "$work/build" >/dev/null
    run=("qemu-$target" "$work/build/driver/gridleaf")
    ;;
sse2)
    # Nehalem: SSE up to 4.2, no AVX.
    run=(qemu-x86_64 -cpu Nehalem "$native")
    ;;
avx2)
    # All that qemu can emulate, which takes in AVX2, less AVX-512.
    run=(qemu-x86_64 -cpu max,-avx512f,-avx512bw "$native")
    ;;
windows)
    exe=$work/copy/build-windows/driver/gridleaf.exe
    [ -f "$exe" ] || { fail "no $exe: documented_cross_build_commands made none"; end_case; finish "$target"; }
    export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    run=(wine "$exe")
    ;;
esac
bound_runs

for args in "" "2" "3" "-a4" "-a4 2" "-a4 3"; do
    # shellcheck disable=SC2086 # the arguments are words on purpose
    "$native" $args >"$work/native.pbm"
    # shellcheck disable=SC2086
    "${run[@]}" $args >"$work/other.pbm" 2>"$work/other.err" || fail "$target gridleaf $args: exit status $?"
    cmp -s "$work/native.pbm" "$work/other.pbm" ||
        fail "$target gridleaf $args: $(stat -c %s "$work/other.pbm") bytes differ from the native $(stat -c %s "$work/native.pbm")"
    [ ! -s "$work/other.err" ] || fail "$target gridleaf $args: wrote to standard error: $(head -c 200 "$work/other.err")"
    end_case
done

status=0
"${run[@]}" 9 >"$work/other.pbm" 2>"$work/other.err" || status=$?
[ "$status" -eq 1 ] || fail "$target gridleaf 9: exit status $status, expected 1"
[ ! -s "$work/other.pbm" ] || fail "$target gridleaf 9: wrote to standard output"
[ "$(wc -l <"$work/other.err")" -eq 1 ] && grep -q ': unknown test pattern (9)$' "$work/other.err" ||
    fail "$target gridleaf 9: message was: $(cat -A "$work/other.err")"
[ "$(tail -c 2 "$work/other.err" | od -An -tx1 | tr -d ' ')" = 290a ] ||
    fail "$target gridleaf 9: message does not end in ')' and a bare line feed: $(cat -A "$work/other.err")"
end_case

finish "$target"
