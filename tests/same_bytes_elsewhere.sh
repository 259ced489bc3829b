#!/usr/bin/env bash
# Cross-builds gridleaf for another machine, runs it there, and checks that
# it writes byte for byte the pages of the native build and refuses an
# unknown pattern with the same message and status.
#   windows  gridleaf.exe under Wine: a stream left in text mode would turn
#            "\n" into "\r\n" in the page and in the message.
#   aarch64  under qemu-aarch64: no SSE2, so the portable row code.
#   s390x    under qemu-s390x: the portable code on a big-endian machine.
#   sse2     the native build itself under qemu-x86_64 as a processor
#            without AVX2: the run-time choice takes the SSE2 row code;
#   avx2     the same as one with AVX2 but without AVX-512.
# Usage: same_bytes_elsewhere.sh TARGET NATIVE_GRIDLEAF SOURCE_DIR WORK_DIR
set -euo pipefail
target=$1
native=$2
source=$3
work=$4/$target

case $target in
windows) toolchain=mingw-w64-x86_64 exe=gridleaf.exe ;;
aarch64 | s390x) toolchain=$target-linux-gnu exe=gridleaf ;;
sse2 | avx2) toolchain= ;;
*) echo "same_bytes_elsewhere.sh: unknown target $target" >&2; exit 2 ;;
esac

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"

mkdir -p "$work"
if [ -n "$toolchain" ]; then
    cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/$toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DGRIDLEAF_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$work/build" >/dev/null
    exe=$work/build/driver/$exe
fi

if [ "$target" = sse2 ]; then
    # Nehalem: SSE up to 4.2, no AVX.
    run=(qemu-x86_64 -cpu Nehalem "$native")
elif [ "$target" = avx2 ]; then
    # All that qemu can emulate, which takes in AVX2, less AVX-512.
    run=(qemu-x86_64 -cpu max,-avx512f,-avx512bw "$native")
elif [ "$target" = windows ]; then
    # No Mono or Gecko: a console program needs neither, and there is
    # nothing to download them from.
    export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    # Make the prefix first, so that Wine's own first-run chatter stays out
    # of the streams checked below.
    wine wineboot -i >/dev/null 2>&1 || true
    run=(wine "$exe")
else
    run=("qemu-$target" "$exe")
fi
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
