#!/usr/bin/env bash
# Runs every printing command that README.md and the manual page show,
# exactly as written and in document order, with the built gridleaf first on
# the PATH, in a scratch folder, and checks what each one made:
#   - a command that starts with gridleaf and makes a PDF: one page of
#     Letter (612 x 792 pt) or A4 (595.3 x 841.9 pt) within 0.5 pt, whose
#     grid, rendered back at 600 dpi, lies where the page has it: scale
#     1 +- 0.001 and offset within 2 pixels in each direction;
#   - an lp command, or a gridleaf command piped into lp: printed through a
#     real CUPS server, started here with a private configuration on a Unix
#     socket, to a file queue with cups-filters' generic PDF printer, once
#     on a queue that keeps its defaults (Letter) and once on one set to A4
#     and to fit pages to the paper; the printed PDF must pass the same
#     checks as the PDF it prints, or the page piped in.
# Then the README's timing of the routes runs as written.
# A command is an indented line of README.md, or a line between .EX and .EE
# of the manual page, whose first word is gridleaf or lp; a line ending in
# "|" goes on with the next.
# Usage: documented_printing.sh GRIDLEAF GRID_SCALE SOURCE_DIR
set -euo pipefail
gridleaf=$(realpath "$1")
grid_scale=$(realpath "$2")
source=$(realpath "$3")

scratch=$(mktemp -d /tmp/gridleaf-printing.XXXXXX)
cupsd_pid=
cleanup() {
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
# The image tools read all of a pipe before they look at it, ImageMagick
# into a file and img2pdf into memory, so a page that never ends must run
# them out of room in seconds: a gigabyte of file (a page's pixel cache
# takes a few hundred megabytes) and one of memory.  Each command also has
# two minutes at most.
ulimit -f $((1 << 20))  # KiB
ulimit -v $((1 << 20))  # KiB
most_seconds=120

# The commands, one a line, README.md first.
commands() {
    awk '
        more { text = $0; sub(/^ +/, "", text); line = line " " text }
        !more && /^    (gridleaf|lp)( |$)/ { line = substr($0, 5) }
        more || /^    (gridleaf|lp)( |$)/ { more = line ~ /\|$/; if (!more) print line }
    ' "$source/README.md"
    awk '
        /^\.EX/ { example = 1; next }
        /^\.EE/ { example = 0; next }
        !example { next }
        more { text = $0; sub(/^ +/, "", text); line = line " " text }
        !more && /^(gridleaf|lp)( |$)/ { line = $0 }
        more || /^(gridleaf|lp)( |$)/ {
            more = line ~ /\|$/
            if (!more) { gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\e/, "\\", line); print line }
        }
    ' "$source/driver/gridleaf.1.in"
}

# Paper sizes in points, and the tolerance.
page_size_ok() {  # page_size_ok PDF PAPER
    local size
    size=$(pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')
    case $2 in
    Letter) expected="612 792" ;;
    A4) expected="595.28 841.89" ;;
    esac
    awk -v s="$size" -v e="$expected" 'BEGIN { split(s, a); split(e, b)
        exit !(a[1] != "" && a[1] - b[1] <= 0.5 && b[1] - a[1] <= 0.5 && a[2] - b[2] <= 0.5 && b[2] - a[2] <= 0.5) }' ||
        { echo "page size $size pt, not $2 ($expected pt)"; return 1; }
}

# Checks that PDF is one page of PAPER whose grid matches REFERENCE.
check_pdf() {  # check_pdf WHAT PDF PAPER REFERENCE
    local what=$1 pdf=$2 paper=$3 reference=$4 pages why
    [ -s "$pdf" ] || { fail "$what: no PDF was made"; return; }
    pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
    [ "$pages" = 1 ] || fail "$what: $pages pages, not 1"
    why=$(page_size_ok "$pdf" "$paper") || fail "$what: $why"
    pdftocairo -png -r 600 -mono -singlefile "$pdf" "$scratch/rendered" &&
        gm convert "$scratch/rendered.png" "pbm:$scratch/rendered.pbm" ||
        { fail "$what: the PDF could not be rendered"; return; }
    why=$("$grid_scale" "$reference" "$scratch/rendered.pbm") ||
        fail "$what: the grid is not at 1:1: $why"
    echo "  $paper: $why"
}

# --- a CUPS server of our own -------------------------------------------------
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
cups_ready=0
start_cups() {
    local c=$scratch/cups
    mkdir -p "$c/conf" "$c/spool" "$c/cache" "$c/state" "$c/log" "$c/tmp" "$c/out"
    # The filters run as lp: they must reach the folders they write to.
    chmod 755 "$scratch" "$c" "$c/out"
    chmod 1777 "$c/tmp"
    chown lp "$c/out"
    cat >"$c/conf/cupsd.conf" <<EOF
Listen $c/cups.sock
LogLevel debug
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat >"$c/conf/cups-files.conf" <<EOF
FileDevice Yes
ServerRoot $c/conf
RequestRoot $c/spool
CacheDir $c/cache
StateDir $c/state
TempDir $c/tmp
ErrorLog $c/log/error_log
AccessLog $c/log/access_log
PageLog $c/log/page_log
SystemGroup root
EOF
    # Ended with this script even if it is killed: setpriv has the kernel
    # send cupsd SIGTERM when its parent goes.
    setpriv --pdeathsig TERM cupsd -f -c "$c/conf/cupsd.conf" -s "$c/conf/cups-files.conf" \
        >"$c/log/cupsd.out" 2>&1 &
    cupsd_pid=$!
    export CUPS_SERVER=$c/cups.sock
    for _ in $(seq 100); do
        lpstat -r >/dev/null 2>&1 && break
        sleep 0.1
    done
    lpstat -r >/dev/null 2>&1 || { echo "cupsd did not start:"; cat "$c/log/cupsd.out" "$c/log/error_log"; return 1; }
    # One queue as it comes, one set to A4 and to fit every page to it.
    lpadmin -p gridleaf-letter -E -v "file://$c/out/printed.pdf" -P "$ppd" 2>/dev/null
    lpadmin -p gridleaf-a4-fit -E -v "file://$c/out/printed.pdf" -P "$ppd" \
        -o PageSize=A4 -o fit-to-page-default=true -o print-scaling-default=fill 2>/dev/null
    cups_ready=1
}

# Runs the print COMMAND on each queue and checks what it printed against
# the page REFERENCE on PAPER.
print_on_both_queues() {  # print_on_both_queues WHAT COMMAND PAPER REFERENCE
    local what=$1 command=$2 paper=$3 reference=$4 queue status job
    [ "$cups_ready" -eq 1 ] || start_cups
    for queue in gridleaf-letter gridleaf-a4-fit; do
        rm -f "$scratch/cups/out/printed.pdf"
        status=0
        LPDEST=$queue timeout "$most_seconds" bash -c "$command" </dev/null >"$scratch/out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || { fail "$what on $queue: exit status $status: $(cat "$scratch/out")"; continue; }
        job=$(sed -n 's/^request id is \([^ ]*\).*/\1/p' "$scratch/out")
        if ! job_completed "$job"; then
            fail "$what on $queue: job '$job' did not complete; the server's log ends:"
            grep -E '^[EW] ' "$scratch/cups/log/error_log" | tail -20
            continue
        fi
        check_pdf "$what on $queue" "$scratch/cups/out/printed.pdf" "$paper" "$reference"
    done
}

# True when this script can start a CUPS server of its own.
can_print() {
    [ "$(id -u)" -eq 0 ] && command -v cupsd >/dev/null
}

# Waits for job ID to end, at most a minute; true when it completed.
job_completed() {  # job_completed ID
    for _ in $(seq 600); do
        lpstat -W not-completed -o | grep -q "^$1 " || break
        sleep 0.1
    done
    lpstat -W completed -o | grep -q "^$1 "
}

# --- the commands --------------------------------------------------------------
# The gridleaf on the PATH is the built one with the bounds of every run of
# the program, which are tighter than the image tools need.
mkdir -p "$scratch/work" "$scratch/bin"
printf '#!/bin/sh\nulimit -f %s && ulimit -t %s && exec %q "$@"\n' \
    "$most_file_kib" "$most_cpu_seconds" "$gridleaf" >"$scratch/bin/gridleaf"
chmod +x "$scratch/bin/gridleaf"
cd "$scratch/work"
export PATH=$scratch/bin:$PATH HOME=$scratch
declare -A paper_of reference_of  # for each PDF made: its paper and its page

n=0
while IFS= read -r command; do
    n=$((n + 1))
    what="command $n, '$command'"
    case $command in
    gridleaf*)
        # The page itself, for reference: the command up to its first pipe
        # or redirection.
        reference=$scratch/reference-$n.pbm
        timeout "$most_seconds" bash -c "${command%%[|>]*} >'$reference'" || fail "$what: gridleaf failed"
        paper=Letter
        [[ $command == "gridleaf -a4"* ]] && paper=A4
        # Straight to the printer.
        if [[ $command == *"| lp "* ]]; then
            if can_print; then
                print_on_both_queues "$what" "$command" "$paper" "$reference"
                end_case "$what, on both queues"
            else
                skip "$what: a private CUPS server needs root and cupsd"
            fi
            continue
        fi
        status=0
        timeout "$most_seconds" bash -c "$command" </dev/null >"$scratch/out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $(head -c 300 "$scratch/out")"
        made=0
        for word in $command; do
            case $word in
            *.pdf)
                made=1
                paper_of[$word]=$paper
                reference_of[$word]=$reference
                check_pdf "$what" "$word" "$paper" "$reference"
                ;;
            *.pbm)
                made=1
                cmp -s "$word" "$reference" || fail "$what: $word is not the page"
                ;;
            esac
        done
        [ "$made" -eq 1 ] || fail "$what: makes neither a PDF nor a PBM file"
        end_case "$what"
        ;;
    lp*)
        if ! can_print; then
            skip "$what: a private CUPS server needs root and cupsd"
            continue
        fi
        document=
        for word in $command; do
            case $word in *.pdf | *.pbm) document=$word ;; esac
        done
        [ -n "$document" ] && [ -n "${paper_of[$document]:-}" ] ||
            { fail "$what: prints no file that an earlier command made"; end_case "$what"; continue; }
        print_on_both_queues "$what" "$command" "${paper_of[$document]}" "${reference_of[$document]}"
        end_case "$what, on both queues"
        ;;
    esac
done < <(commands)

[ "$n" -gt 0 ] || { fail "no printing command found in the documents"; end_case; }

# The README's timing of the routes above, run as written in the source
# folder with the gridleaf above on the PATH: its figures, not their values.
command=$(grep -E '^    bench/printing_routes\.sh' "$source/README.md" | sed 's/^    //') || true
if [ -z "$command" ]; then
    fail "README.md shows no bench/printing_routes.sh command"
else
    status=0
    (cd "$source" && timeout 420 bash -c "$command") </dev/null >"$scratch/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "'$command': exit status $status: $(tail -3 "$scratch/out")"
    routes=$(grep -cE '^    gridleaf \| .* letter\.pdf$' "$source/README.md")
    timed=$(grep -cE '^  gridleaf \| .* [0-9.]+ \([0-9.]+-[0-9.]+\) +[0-9.]+ +[0-9]+$' "$scratch/out" || true)
    [ "$timed" -eq "$routes" ] || fail "'$command' timed $timed of the $routes routes: $(cat "$scratch/out")"
    cat "$scratch/out"
fi
end_case "'$command'"
finish printing
