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

# Their Windows names: Wine's drive Z: is the root of the Unix tree, in a
# prefix as wineboot makes it, and names a file by its whole Unix path with
# backslashes.  Made here rather than by winepath, a start of Wine of its
# own.
[ "$WINEPREFIX/dosdevices/z:" -ef / ] || { fail "Wine's drive Z: is not the root in $WINEPREFIX"; end_case; finish "explorer drop"; }
[[ $exe == /* ]] || exe=$PWD/$exe
exe_w=Z:${exe//\//\\}
scan_w=Z:${folder//\//\\}\\scan.png
cut_w=Z:${folder//\//\\}\\cut.png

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

# whole FILE: the file's bytes in content, by the shell alone; fails where
# the file is missing or holds a NUL byte, which a shell variable cannot.
whole() {
    content=''
    [ -f "$1" ] || return 1
    ! IFS= read -r -d '' content <"$1"
}

# dropped NAME: once the round has ended, explorer_drop.exe's account in
# $here/NAME.*: its lines waited: and exit: in waited and status, and the
# screen, the prompt left in, a line an element of screen; fails where it
# gave none.
dropped() {
    local name=$1 rc='' err line header=1
    [ ! -f "$here/$name.rc" ] || read -r rc <"$here/$name.rc"
    if [ "$rc" != 0 ]; then
        whole "$here/$name.err" || true
        err=$content
        if [[ $err == *"cannot make a console"* || $err == *"cannot open the console"* || $err == *"cannot widen the console"* ]]; then
            skip "Wine gives no console of its own here: ${err%%$'\n'*}"
            finish "explorer drop"
        fi
        fail "explorer_drop.exe $name: ${err:0:300}"
        return 1
    fi
    waited='' status='' screen=()
    while IFS= read -r line || [ -n "$line" ]; do
        if [ "$header" = 0 ]; then
            screen+=("$line")
        elif [ "$line" = "screen:" ]; then
            header=0
        elif [[ $line == "waited: "* ]]; then
            waited+=${waited:+$'\n'}${line#waited: }
        elif [[ $line == "exit: "* ]]; then
            status+=${status:+$'\n'}${line#exit: }
        fi
    done <"$here/$name.out"
}

# lines_of COUNT: screen's first COUNT lines in shown, each with its line
# feed.
lines_of() {
    shown=''
    [ "$1" -le 0 ] || printf -v shown '%s\n' "${screen[@]:0:$1}"
}

# crlf_of FILE: the file with Windows' line ends taken off in content, or
# fails where a line lacks one.
crlf_of() {
    whole "$1" || return 1
    [[ -z $content || ($content == *$'\n' && x$content != *[!$'\r']$'\n'*) ]] || return 1
    content=${content//$'\r'/}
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
read -r status <"$here/run.rc"
whole "$here/run.out" && [ "$status" -eq 0 ] && [ -n "$content" ] ||
    fail "the run on the scan: exit status $status: $(head -c 300 "$here/run.err")"
run_out=$content
if dropped scan; then
    [ "$waited" = yes ] || fail "dropped: the window did not wait for a key"
    [ "$status" = 0 ] || fail "dropped: exit status $status, not 0"
    last=''
    [ "${#screen[@]}" -eq 0 ] || last=${screen[-1]}
    [ "$last" = "$prompt" ] || fail "dropped: the window's last line: $last"
    lines_of $((${#screen[@]} - 1))
    [ "$shown" = "$run_out" ] ||
        fail "dropped: the window does not show the run's report: $(diff <(printf %s "$shown") "$here/run.out" | head -5 | tr '\n' ' ')"
    if [ ! -f "$here/scan.beside" ]; then
        fail "dropped: no report beside the scan in $folder: $(ls "$folder" | tr '\n' ' ')"
    elif ! crlf_of "$here/scan.beside"; then
        fail "dropped: the report beside the scan has lines without Windows' line ends"
    else
        [ "$content" = "$run_out" ] ||
            fail "dropped: the report beside the scan differs from the run's: $(diff <(printf %s "$content") "$here/run.out" | head -5 | tr '\n' ' ')"
    fi
fi
end_case "a scan dropped in スキャン: the report in the window and beside the scan, the window waits, exit 0"

# --- what fails, dropped --------------------------------------------------------
while IFS='|' read -r name scan_unix scan_windows want says; do
    if dropped "$name"; then
        [ "$waited" = yes ] || fail "$name, dropped: the window did not wait for a key"
        [ "$status" = "$want" ] || fail "$name, dropped: exit status $status, not $want"
        line=${screen[0]-}
        [ "${#screen[@]}" -eq 2 ] && [ "${screen[1]}" = "$prompt" ] && [[ $line == "$exe_w: "*"$says"* ]] ||
            fail "$name, dropped: the window shows: $(printf '%s ' "${screen[@]}" | head -c 300)"
        if [ -n "$scan_unix" ]; then
            if ! crlf_of "$scan_unix.gridleaf-measure.txt"; then
                fail "$name, dropped: beside the scan, lines without Windows' line ends"
            else
                [ "$content" = "$line"$'\n' ] ||
                    fail "$name, dropped: beside the scan: $(printf %s "$content" | head -c 300 | tr '\n' ' ')"
            fi
        fi
    fi
    end_case "$name, dropped: its one line in the window, and in place of a report beside the scan; the window waits; exit $want"
done <<<"$failing"

# --- run from cmd ---------------------------------------------------------------
if dropped cmd; then
    [ "$waited" = no ] || fail "from cmd: the window waited for a key"
    [ "$status" = 0 ] || fail "from cmd: exit status $status, not 0"
    [ ! -e "$beside" ] || fail "from cmd: a report was written beside the scan"
    for line in "${screen[@]}"; do
        [ "$line" != "$prompt" ] || { fail "from cmd: the window asked for a key"; break; }
    done
    lines_of "${#screen[@]}"
    [ "$shown" = "$run_out" ] || fail "from cmd: the window does not show the run's report alone"
fi
end_case "run from cmd: the report in the window alone, no waiting, no file"

finish "explorer drop"
