# The commands that the documents show, and which test runs each; sourced
# by the tests that run them.
#
# A command is an indented line (four spaces) of README.md or docs/*.md, or
# a line between .EX and .EE of a manual page; a line that ends in "|" or
# "\" goes on with the next.  What a document has in a comment for the zips
# alone (markdown_to_text.py's "<!-- in the zips") is no command of it: the
# release's test runs it in the zips' texts.  Every command is run, as
# written, by the test that runner_of names, and
# documented_commands_are_all_run fails on any that no test runs.

# doc_commands SOURCE_DIR: each command as FILE<TAB>SECTION<TAB>COMMAND,
# README.md first, then docs/*.md in name order, then the manual pages.
doc_commands() {
    local source=$1 file documents=() pages=()
    for file in "$source/README.md" "$source"/docs/*.md; do
        [ -f "$file" ] && documents+=("$file")
    done
    for file in driver/gridleaf.1.in measure/gridleaf-measure.1.in; do
        pages+=("$source/$file")
    done
    # One awk for all the documents and one for the pages: each file starts
    # afresh.
    [ "${#documents[@]}" -eq 0 ] || awk -v prefix="$source/" '
        FNR == 1 { file = substr(FILENAME, length(prefix) + 1); section = ""; line = ""; more = 0; zips = 0 }
        /^<!-- in the zips$/ { zips = 1; next }
        zips { if (/^-->$/) zips = 0; next }
        /^#+ / { section = $0; sub(/^#+ /, "", section) }
        function add(text) {
            if (line == "") line = text
            else if (line ~ /\\$/) line = substr(line, 1, length(line) - 1) text
            else line = line " " text
        }
        more || /^    [^ ]/ {
            text = $0
            sub(/^ +/, "", text)
            add(text)
            more = line ~ /[|\\]$/
            if (!more) { print file "\t" section "\t" line; line = "" }
        }
    ' "${documents[@]}"
    awk -v prefix="$source/" '
        FNR == 1 { file = substr(FILENAME, length(prefix) + 1); section = ""; line = ""; example = 0 }
        /^\.S[HS] / { section = $0; sub(/^\.S[HS] /, "", section); gsub(/"/, "", section) }
        /^\.EX/ { example = 1; next }
        /^\.EE/ { example = 0; next }
        !example { next }
        {
            text = $0
            sub(/^ +/, "", text)
            gsub(/\\-/, "-", text); gsub(/\\\(aq/, "\047", text); gsub(/\\e/, "\\", text)
            line = line == "" ? text : line " " text
            if (line !~ /[|\\]$/) { print file "\t" section "\t" line; line = "" }
        }
    ' "${pages[@]}"
}

# runner_of COMMAND SECTION: the test that runs it as written, or nothing.
#   fresh-root  CI's stage on a fresh minimal Debian (.ci/on_fresh_debian):
#               checking and installing the release, getting the source,
#               installing packages, the package and the Quick start's
#               tests
#   ci          .ci/run, on CI's own fresh machine: the packages that let
#               every test run (development.md's "The tests")
#   build       documented_build_commands: builds and installs
#   cross-build documented_cross_build_commands: the Windows build
#   windows     documented_windows_commands: the program under Wine's cmd
#   bench       documented_benchmark_commands: the benchmark
#   release     documented_release.sh, which CI runs: the release, twice
#   printing    documented_printing_commands: the page on its way to PDF
#               and paper
#   queue       documented_queue_commands: the print server and its queues,
#               and all of "Setting up a queue" but its install, printing
#               included: that page goes to the printer set up there
#   measure     documented_measure_commands: gridleaf-measure on the scan
#               simulator's scans
#   two-sides   documented_queue_commands too, beside the queue's: all of
#               the measuring guide's "Printing on both sides", on a test
#               printer that prints one side only and on one that prints
#               both
runner_of() {
    find_runner "$@"
    [ -z "$found_runner" ] || echo "$found_runner"
}

# find_runner COMMAND SECTION: runner_of's answer in found_runner, with no
# subshell to read it from: the tests ask it of every command.
find_runner() {
    found_runner=
    if [ "${2:-}" = "Printing on both sides" ]; then
        found_runner=two-sides
        return
    fi
    case $1 in
    "apt-get "*) if [ "${2:-}" = "The tests" ]; then found_runner=ci; else found_runner=fresh-root; fi ;;
    "git clone "* | "apt "* | "sha256sum -c "* | *"cpack -G DEB"* | *"ctest --test-dir build"*) found_runner=fresh-root ;;
    *mingw-w64*) found_runner=cross-build ;;
    *gridleaf.exe*) found_runner=windows ;;
    "bench/compare.sh"* | "bench/measure_scan.sh"*) found_runner=bench ;;
    "gridleaf-measure "*) found_runner=measure ;;
    "packaging/release.sh"*) found_runner=release ;;
    "cmake "* | "export PATH="* | "xargs rm"*) found_runner=build ;;
    "lpstat"* | "lpadmin"* | "lpoptions"* | "driverless"* | "ippeveprinter"* | "avahi-daemon"* | "service "* | "systemctl "*) found_runner=queue ;;
    *) if [ "${2:-}" = "Setting up a queue" ]; then
            found_runner=queue
        else
            case $1 in "gridleaf"* | "img2pdf "* | "lp "* | "bench/printing_routes.sh"*) found_runner=printing ;; esac
        fi ;;
    esac
}

# commands_for RUNNER SOURCE_DIR: the commands that RUNNER runs, one a line,
# in the order of doc_commands.
commands_for() {
    local file section command found_runner
    while IFS=$'\t' read -r file section command; do
        find_runner "$command" "$section"
        [ "$found_runner" != "$1" ] || printf '%s\n' "$command"
    done < <(doc_commands "$2")
}
