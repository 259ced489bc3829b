#!/usr/bin/env bash
# Cross-builds gridleaf.exe and runs it under Wine.  Windows translates "\n"
# to "\r\n" on a stream left in text mode, so the page must come out byte for
# byte as the native build writes it, and the message must end in a bare
# line feed.
#   windows_binary_mode.sh NATIVE_GRIDLEAF SOURCE_DIR WORK_DIR
set -euo pipefail
native=$1
source=$2
work=$3

mkdir -p "$work"
cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DGRIDLEAF_WERROR=ON -DGRIDLEAF_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
exe=$work/build/driver/gridleaf.exe

# No Mono or Gecko: a console program needs neither, and there is nothing
# to download them from.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Make the prefix first, so that Wine's own first-run chatter stays out of the
# streams checked below.
wine wineboot -i >/dev/null 2>&1 || true

passed=0
failed=0
case_ok=1
fail() {
    echo "FAIL: $*"
    case_ok=0
}
end_case() {
    if [ "$case_ok" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    case_ok=1
}

for args in "" "2" "3" "-a4" "-a4 2" "-a4 3"; do
    # shellcheck disable=SC2086 # the arguments are words on purpose
    "$native" $args >"$work/native.pbm"
    # shellcheck disable=SC2086
    wine "$exe" $args >"$work/windows.pbm" 2>"$work/windows.err" || fail "gridleaf.exe $args: exit status $?"
    cmp -s "$work/native.pbm" "$work/windows.pbm" ||
        fail "gridleaf.exe $args: $(stat -c %s "$work/windows.pbm") bytes differ from the native $(stat -c %s "$work/native.pbm")"
    [ ! -s "$work/windows.err" ] || fail "gridleaf.exe $args: wrote to standard error: $(head -c 200 "$work/windows.err")"
    end_case
done

status=0
wine "$exe" 9 >"$work/windows.pbm" 2>"$work/windows.err" || status=$?
[ "$status" -eq 1 ] || fail "gridleaf.exe 9: exit status $status, expected 1"
[ ! -s "$work/windows.pbm" ] || fail "gridleaf.exe 9: wrote to standard output"
grep -q ': unknown test pattern (9)$' "$work/windows.err" || fail "gridleaf.exe 9: message was: $(cat -A "$work/windows.err")"
[ "$(tail -c 2 "$work/windows.err" | od -An -tx1 | tr -d ' ')" = 290a ] ||
    fail "gridleaf.exe 9: message does not end in ')' and a bare line feed: $(cat -A "$work/windows.err")"
end_case

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
