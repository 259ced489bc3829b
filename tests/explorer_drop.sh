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

# The launcher is kept beside the folder from run to run, and built again
# only when its source, its build or the compiler has changed.
launcher_dir=$work/explorer_drop_launcher
launcher=$launcher_dir/explorer_drop.exe
build_launcher=(x86_64-w64-mingw32-g++ -O1 -static -o "$launcher" "$source/tests/explorer_drop/explorer_drop.cpp")
key=$({
    echo "${build_launcher[*]}"
    x86_64-w64-mingw32-g++ --version
    sha256sum <"$source/tests/explorer_drop/explorer_drop.cpp"
})
if [ ! -f "$launcher" ] || [ "$(cat "$launcher_dir/made-by.txt" 2>/dev/null)" != "$key" ]; then
    rm -rf "$launcher_dir"
    mkdir -p "$launcher_dir"
    "${build_launcher[@]}" >"$here/build.log" 2>&1 ||
        { fail "building explorer_drop.exe: $(tail -5 "$here/build.log")"; end_case; finish "explorer drop"; }
    echo "$key" >"$launcher_dir/made-by.txt"
fi
# The scan too is kept, and made again only by another simulator.
# shellcheck disable=SC2054 # the commas are within the arguments
simulate=("$simulator" --dpi 300 --glass 230,300 --at 5,5 --turn 1)
key=$({
    echo "${simulate[*]}"
    sha256sum <"$simulator"
})
kept_scan=$work/explorer_drop_scan
if [ ! -f "$kept_scan/scan.png" ] || [ "$(cat "$kept_scan/made-by.txt" 2>/dev/null)" != "$key" ]; then
    rm -rf "$kept_scan"
    mkdir -p "$kept_scan"
    "${simulate[@]}" "$kept_scan/scan.png" >/dev/null ||
        { rm -rf "$kept_scan"; fail "the simulator made no scan"; end_case; finish "explorer drop"; }
    echo "$key" >"$kept_scan/made-by.txt"
fi
cp "$kept_scan/scan.png" "$folder/scan.png"
head -c 100 "$folder/scan.png" >"$folder/cut.png"
bound_runs

# Their Windows names, as Wine gives them, from one start of Wine.
{ read -r exe_w && read -r scan_w && read -r cut_w; } < <(winepath -w "$exe" "$folder/scan.png" "$folder/cut.png")
[ -n "$cut_w" ] || { fail "winepath gave no Windows names"; end_case; finish "explorer drop"; }

# The runs take seconds each, half of them spent waiting on Wine, and most
# do not touch each other's files: they run at once, in two rounds, and are
# checked once they have ended.  The scan dropped and the run from cmd, which
# both leave (or must not leave) a report beside the scan, are in different
# rounds.
#
# drop NAME COMMAND_LINE: explorer_drop.exe run in the background, its
# output in $here/NAME.out and .err and its status in $here/NAME.rc.
drop() {
    {
        local status=0
        wine "$launcher" "$2" >"$here/$1.out" 2>"$here/$1.err" </dev/null || status=$?
        echo "$status" >"$here/$1.rc"
    } &
}

# dropped NAME: once the round has ended, explorer_drop.exe's account in
# $here/NAME.*: its lines waited: and exit:, and the screen, the prompt left
# in; fails where it gave none.
dropped() {
    local name=$1
    if [ "$(cat "$here/$name.rc" 2>/dev/null)" != 0 ]; then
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
beside=$folder/scan.png.gridleaf-measure.txt
# What fails, dropped.  Each: a name, the scan ('' for none) by its Unix
# and Windows names, the exit status, what the line says.
failing="a scan cut short|$folder/cut.png|$cut_w|2|$cut_w: a truncated or corrupt PNG
no scan, double-clicked|||1|no SCAN given: drop the scan files"

# --- the first round: the scan and what fails, dropped -------------------------
drop scan "\"$exe_w\" \"$scan_w\""
while IFS='|' read -r name scan_unix scan_windows want says; do
    command_line="\"$exe_w\""
    if [ -n "$scan_unix" ]; then
        command_line+=" \"$scan_windows\""
        # An earlier run's report, which a failed run may not leave standing.
        printf 'Paper       Letter\r\n' >"$scan_unix.gridleaf-measure.txt"
    fi
    drop "$name" "$command_line"
done <<<"$failing"
wait
# The report the scan's drop left, out of the way of the run from cmd.
[ ! -f "$beside" ] || mv "$beside" "$here/scan.beside"

# --- the second round: the scan run from the shell and from cmd ----------------
{
    status=0
    wine "$exe_w" "$scan_w" >"$here/run.out" 2>"$here/run.err" </dev/null || status=$?
    echo "$status" >"$here/run.rc"
} &
drop cmd "cmd.exe /c \"\"$exe_w\" \"$scan_w\"\""
wait

# --- a scan dropped -----------------------------------------------------------
status=$(cat "$here/run.rc")
[ "$status" -eq 0 ] && [ -s "$here/run.out" ] || fail "the run on the scan: exit status $status: $(head -c 300 "$here/run.err")"
if dropped scan; then
    [ "$(cat "$here/scan.waited")" = yes ] || fail "dropped: the window did not wait for a key"
    [ "$(cat "$here/scan.status")" = 0 ] || fail "dropped: exit status $(cat "$here/scan.status"), not 0"
    [ "$(tail -1 "$here/scan.screen")" = "$prompt" ] || fail "dropped: the window's last line: $(tail -1 "$here/scan.screen")"
    head -n -1 "$here/scan.screen" | cmp -s - "$here/run.out" ||
        fail "dropped: the window does not show the run's report: $(head -n -1 "$here/scan.screen" | diff - "$here/run.out" | head -5 | tr '\n' ' ')"
    if [ ! -f "$here/scan.beside" ]; then
        fail "dropped: no report beside the scan in $folder: $(ls "$folder" | tr '\n' ' ')"
    elif ! crlf_of "$here/scan.beside" >"$here/beside.txt"; then
        fail "dropped: the report beside the scan has lines without Windows' line ends"
    else
        cmp -s "$here/beside.txt" "$here/run.out" ||
            fail "dropped: the report beside the scan differs from the run's: $(diff "$here/beside.txt" "$here/run.out" | head -5 | tr '\n' ' ')"
    fi
fi
end_case "a scan dropped in スキャン: the report in the window and beside the scan, the window waits, exit 0"

# --- what fails, dropped --------------------------------------------------------
while IFS='|' read -r name scan_unix scan_windows want says; do
    if dropped "$name"; then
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
done <<<"$failing"

# --- run from cmd ---------------------------------------------------------------
if dropped cmd; then
    [ "$(cat "$here/cmd.waited")" = no ] || fail "from cmd: the window waited for a key"
    [ "$(cat "$here/cmd.status")" = 0 ] || fail "from cmd: exit status $(cat "$here/cmd.status"), not 0"
    [ ! -e "$beside" ] || fail "from cmd: a report was written beside the scan"
    grep -qxF "$prompt" "$here/cmd.screen" && fail "from cmd: the window asked for a key"
    cmp -s "$here/cmd.screen" "$here/run.out" || fail "from cmd: the window does not show the run's report alone"
fi
end_case "run from cmd: the report in the window alone, no waiting, no file"

finish "explorer drop"
