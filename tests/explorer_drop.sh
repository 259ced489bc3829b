#!/usr/bin/env bash
# gridleaf-measure.exe under Wine as File Explorer starts it when scans are
# dropped onto it: in a console of its own, which explorer_drop.exe (built
# here from tests/explorer_drop) makes as Explorer does, and at which it
# plays the user, reading the window and pressing a key when asked.
#   - dropped, a scan in a folder named in Japanese: the window shows the
#     report and waits for a key; the report is also beside the scan, with
#     Windows' line ends, the same as a run's standard output; exit 0;
#   - dropped, a scan that cannot be read, and the program double-clicked
#     with no scan: the window shows the one line of the error and waits;
#     beside the scan, that line takes the place of an earlier report;
#     exit 2 and 1;
#   - run from cmd, whose console holds cmd too: no waiting, no file.
# The Wine prefix is the one that wine_prefix_made leaves in WORK_DIR, whose
# null graphics driver gives a console its window without a display; where
# Wine gives no console of its own, the test is skipped, saying so.
# Usage: explorer_drop.sh SOURCE_DIR WORK_DIR MEASURE_EXE SIMULATOR
set -euo pipefail
source=$(realpath "$1")
work=$(realpath "$2")
exe=$3
simulator=$4

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"

skipped_fixture "$work/skipped" documented_cross_build_commands
need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need wine wine
skip_without_needed
if [ -z "$simulator" ]; then
    echo "SKIP: needs the scanner simulator, which needs Debian's libpng-dev, libjpeg62-turbo-dev and libtiff-dev"
    exit "${GRIDLEAF_SKIPPED:-77}"
fi
[ -f "$exe" ] || { fail "no $exe: the Windows build made none"; end_case; finish "explorer drop"; }

here=$work/explorer_drop
rm -rf "$here"
folder=$here/スキャン
mkdir -p "$folder"
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8

launcher=$here/explorer_drop.exe
x86_64-w64-mingw32-g++ -O1 -static -o "$launcher" "$source/tests/explorer_drop/explorer_drop.cpp" >"$here/build.log" 2>&1 ||
    { fail "building explorer_drop.exe: $(tail -5 "$here/build.log")"; end_case; finish "explorer drop"; }
"$simulator" --dpi 300 --glass 230,300 --at 5,5 --turn 1 "$folder/scan.png" >/dev/null ||
    { fail "the simulator made no scan"; end_case; finish "explorer drop"; }
head -c 100 "$folder/scan.png" >"$folder/cut.png"
bound_runs

exe_w=$(winepath -w "$exe")
scan_w=$(winepath -w "$folder/scan.png")
cut_w=$(winepath -w "$folder/cut.png")

# drop NAME COMMAND_LINE: explorer_drop.exe's account in $here/NAME.*: its
# lines waited: and exit:, and the screen, the prompt left in.
drop() {
    local name=$1
    if ! wine "$launcher" "$2" >"$here/$name.out" 2>"$here/$name.err"; then
        if grep -q "cannot make a console\|cannot open the console\|cannot widen the console" "$here/$name.err"; then
            skip "Wine gives no console of its own here: $(head -1 "$here/$name.err")"
            finish "explorer drop"
        fi
        fail "explorer_drop.exe $name: $(head -c 300 "$here/$name.err")"
        return 1
    fi
    sed -n 's/^waited: //p' "$here/$name.out" >"$here/$name.waited"
    sed -n 's/^exit: //p' "$here/$name.out" >"$here/$name.status"
    sed '1,/^screen:$/d' "$here/$name.out" >"$here/$name.screen"
}

# crlf_of FILE: the file with Windows' line ends taken off, or fails where
# a line lacks one.
crlf_of() {
    ! LC_ALL=C grep -qv $'\r$' "$1" && [ -z "$(tail -c 1 "$1")" ] || return 1
    tr -d '\r' <"$1"
}

prompt="Press a key to close this window."

# --- a scan dropped -----------------------------------------------------------
status=0
wine "$exe_w" "$scan_w" >"$here/run.out" 2>"$here/run.err" || status=$?
[ "$status" -eq 0 ] && [ -s "$here/run.out" ] || fail "the run on the scan: exit status $status: $(head -c 300 "$here/run.err")"
beside=$folder/scan.png.gridleaf-measure.txt
if drop scan "\"$exe_w\" \"$scan_w\""; then
    [ "$(cat "$here/scan.waited")" = yes ] || fail "dropped: the window did not wait for a key"
    [ "$(cat "$here/scan.status")" = 0 ] || fail "dropped: exit status $(cat "$here/scan.status"), not 0"
    [ "$(tail -1 "$here/scan.screen")" = "$prompt" ] || fail "dropped: the window's last line: $(tail -1 "$here/scan.screen")"
    head -n -1 "$here/scan.screen" | cmp -s - "$here/run.out" ||
        fail "dropped: the window does not show the run's report: $(head -n -1 "$here/scan.screen" | diff - "$here/run.out" | head -5 | tr '\n' ' ')"
    if [ ! -f "$beside" ]; then
        fail "dropped: no report beside the scan in $folder: $(ls "$folder" | tr '\n' ' ')"
    elif ! crlf_of "$beside" >"$here/beside.txt"; then
        fail "dropped: the report beside the scan has lines without Windows' line ends"
    else
        cmp -s "$here/beside.txt" "$here/run.out" ||
            fail "dropped: the report beside the scan differs from the run's: $(diff "$here/beside.txt" "$here/run.out" | head -5 | tr '\n' ' ')"
    fi
fi
end_case "a scan dropped in スキャン: the report in the window and beside the scan, the window waits, exit 0"

# --- what fails, dropped --------------------------------------------------------
# Each: a name, the scan ('' for none), the exit status, what the line says.
while IFS='|' read -r name scan_unix want says; do
    command_line="\"$exe_w\""
    if [ -n "$scan_unix" ]; then
        command_line+=" \"$(winepath -w "$scan_unix")\""
        # An earlier run's report, which a failed run may not leave standing.
        printf 'Paper       Letter\r\n' >"$scan_unix.gridleaf-measure.txt"
    fi
    if drop "$name" "$command_line"; then
        [ "$(cat "$here/$name.waited")" = yes ] || fail "$name, dropped: the window did not wait for a key"
        [ "$(cat "$here/$name.status")" = "$want" ] ||
            fail "$name, dropped: exit status $(cat "$here/$name.status"), not $want"
        line=$(head -1 "$here/$name.screen")
        [ "$(wc -l <"$here/$name.screen")" -eq 2 ] && [ "$(tail -1 "$here/$name.screen")" = "$prompt" ] &&
            [[ $line == "$exe_w: "*"$says"* ]] ||
            fail "$name, dropped: the window shows: $(head -c 300 "$here/$name.screen" | tr '\n' ' ')"
        if [ -n "$scan_unix" ]; then
            if ! crlf_of "$scan_unix.gridleaf-measure.txt" >"$here/$name.beside"; then
                fail "$name, dropped: beside the scan, lines without Windows' line ends"
            else
                [ "$(cat "$here/$name.beside")" = "$line" ] && [ "$(wc -l <"$here/$name.beside")" -eq 1 ] ||
                    fail "$name, dropped: beside the scan: $(head -c 300 "$here/$name.beside" | tr '\n' ' ')"
            fi
        fi
    fi
    end_case "$name, dropped: its one line in the window, and in place of a report beside the scan; the window waits; exit $want"
done <<EOF
a scan cut short|$folder/cut.png|2|$cut_w: a truncated or corrupt PNG
no scan, double-clicked||1|no SCAN given: drop the scan files
EOF

# --- run from cmd ---------------------------------------------------------------
rm -f "$beside"
if drop cmd "cmd.exe /c \"\"$exe_w\" \"$scan_w\"\""; then
    [ "$(cat "$here/cmd.waited")" = no ] || fail "from cmd: the window waited for a key"
    [ "$(cat "$here/cmd.status")" = 0 ] || fail "from cmd: exit status $(cat "$here/cmd.status"), not 0"
    [ ! -e "$beside" ] || fail "from cmd: a report was written beside the scan"
    grep -qxF "$prompt" "$here/cmd.screen" && fail "from cmd: the window asked for a key"
    cmp -s "$here/cmd.screen" "$here/run.out" || fail "from cmd: the window does not show the run's report alone"
fi
end_case "run from cmd: the report in the window alone, no waiting, no file"

finish "explorer drop"
