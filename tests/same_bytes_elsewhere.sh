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
    # where a CMakeLists.txt or the toolchain file has changed.  It is made
    # with Ninja where that is installed, which finds it up to date in a
    # tenth of make's time.
    configure=(cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/$target-linux-gnu.cmake"
        -DCMAKE_BUILD_TYPE=Release -DGRIDLEAF_WERROR=ON -DBUILD_TESTING=OFF)
    if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
        configure+=(-G Ninja)
    fi
    configured_with=
    [ ! -f "$work/configured-with.txt" ] || read -r configured_with <"$work/configured-with.txt"
    if [ ! -f "$work/build/CMakeCache.txt" ] || [ "$configured_with" != "${configure[*]}" ]; then
        # Configured otherwise, perhaps by another generator, which CMake
        # cannot change in a build folder: the folder starts afresh.
        rm -rf "$work/build" "$work/configured-with.txt"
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

# Each page is written by both, and then all are compared at once, by
# their SHA-256 from one run of the tool: a cmp for each pair would cost
# more than the comparing.
all_args=("" "2" "3" "-a4" "-a4 2" "-a4 3")
pages=()
for ((k = 0; k < ${#all_args[@]}; k++)); do
    args=${all_args[k]}
    # shellcheck disable=SC2086 # the arguments are words on purpose
    "$native" $args >"$work/native-$k.pbm"
    # shellcheck disable=SC2086
    "${run[@]}" $args >"$work/other-$k.pbm" 2>"$work/other-$k.err" || fail "$target gridleaf $args: exit status $?"
    pages+=("$work/native-$k.pbm" "$work/other-$k.pbm")
done
mapfile -t sums < <(sha256sum "${pages[@]}")
for ((k = 0; k < ${#all_args[@]}; k++)); do
    args=${all_args[k]}
    [ "${#sums[@]}" -eq "${#pages[@]}" ] && [ "${sums[2 * k]%% *}" = "${sums[2 * k + 1]%% *}" ] ||
        fail "$target gridleaf $args: $(stat -c %s "$work/other-$k.pbm") bytes differ from the native $(stat -c %s "$work/native-$k.pbm")"
    [ ! -s "$work/other-$k.err" ] || fail "$target gridleaf $args: wrote to standard error: $(head -c 200 "$work/other-$k.err")"
    end_case
done

status=0
"${run[@]}" 9 >"$work/other.pbm" 2>"$work/other.err" || status=$?
[ "$status" -eq 1 ] || fail "$target gridleaf 9: exit status $status, expected 1"
[ ! -s "$work/other.pbm" ] || fail "$target gridleaf 9: wrote to standard output"
# One line, which ends in the message, ')' and a bare line feed: read
# whole (up to a NUL byte, where it has one, which it may not), its one
# line feed is its last byte.
message=
nul=0
IFS= read -r -d '' message <"$work/other.err" && nul=1
[[ $nul == 0 && $message == *": unknown test pattern (9)"$'\n' && ${message%$'\n'} != *$'\n'* ]] ||
    fail "$target gridleaf 9: message was not one line ending in ': unknown test pattern (9)' and a bare line feed: $(cat -A "$work/other.err")"
end_case

finish "$target"
