#!/usr/bin/env bash
# Runs every printing command that the documents show (commands_for
# printing, doc_commands.sh), exactly as written and in document order, with
# the built gridleaf first on the PATH, in a scratch folder, and checks what
# each one made:
#   - a command that starts with gridleaf and makes a PDF: one page of
#     Letter (612 x 792 pt) or A4 (595.3 x 841.9 pt) within 0.5 pt that,
#     rendered back at 600 dpi, is the page: the same pixels, or its grid
#     where the page has it, scale 1 +- 0.001 and offset within 2 pixels in
#     each direction (a page without a grid: every mark within 2 pixels);
#   - an img2pdf command that reads page files: a page of the PDF for each
#     file named, on the paper of the page, each checked as above;
#   - an lp command, or a gridleaf command piped into lp: printed through a
#     real CUPS server (private_cups.sh) to a file queue with cups-filters'
#     generic PDF printer, and the printed PDF must pass the same checks as
#     the PDF it prints, or the page piped in.  There are two queues: one
#     that keeps its defaults (Letter) and one set to A4 and to fit pages to
#     the paper.  A Letter page goes to the second alone, where both of its
#     options show (without media=Letter it lands on A4, without
#     print-scaling=none it shrinks); an A4 page goes to both, as the first
#     shows its media=A4 and the second its print-scaling=none (two-sided
#     printing is documented_queue.sh's, on printers that print one side
#     and two);
#   - the timing of the routes: it runs, with one round (its figures are
#     not checked, and 41 rounds would take minutes), and times every route.
# A command that a document shows as another already did is run once: its
# result is the same; so is a page that gridleaf makes again with the same
# arguments, made once for reference, and a printed PDF that is an earlier
# one but for its /ID, dates and job number is rendered once
# (same_pdfs_once, check_pdf.sh).  The script reads what the tools say
# with the shell's own words, as processes are dear on a small machine.
# Usage: documented_printing.sh GRIDLEAF GRID_SCALE SOURCE_DIR
set -euo pipefail
{ read -r gridleaf && read -r grid_scale && read -r source; } < <(realpath -- "$1" "$2" "$3")
tests=${BASH_SOURCE[0]%/*}
[ "$tests" != "${BASH_SOURCE[0]}" ] || tests=.

scratch=$(mktemp -d /tmp/gridleaf-printing.XXXXXX)
cleanup() {
    ! declare -F checks_stopped >/dev/null || checks_stopped
    stop_private_cups "$scratch/cups" || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=cases.sh
source "$tests/cases.sh"
# shellcheck source=doc_commands.sh
source "$tests/doc_commands.sh"
# shellcheck source=private_cups.sh
source "$tests/private_cups.sh"
# shellcheck source=check_pdf.sh
source "$tests/check_pdf.sh"
need cupsd cups; need lpadmin cups-client; need lp cups-client; need lpstat cups-client
need pdfinfo poppler-utils; need pdftocairo poppler-utils
need gm graphicsmagick; need convert imagemagick; need img2pdf img2pdf
[ -f /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd ] || missing_tools+=("the generic PDF printer (Debian: cups-filters)")
skip_without_needed
# The image tools read all of a pipe before they look at it, ImageMagick
# into a file and img2pdf into memory, so a page that never ends must run
# them out of room in seconds: a gigabyte of file (a page's pixel cache
# takes a few hundred megabytes) and one of memory.  Each command also has
# two minutes at most.
ulimit -f $((1 << 20))  # KiB
ulimit -v $((1 << 20))  # KiB
most_seconds=120
# Huge pages for the big allocations of every tool here (a glibc tunable,
# which changes where memory comes from and nothing that is made): a page's
# pixels take GraphicsMagick a third of the time on them.
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
# The image tools on one thread each: on a machine of few cores their
# threads mostly wait for one another, in the kernel, and what they make is
# the same.
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

# The commands, one a line, in document order, each once.
commands() {
    local file section command found_runner
    declare -A seen
    while IFS=$'\t' read -r file section command; do
        find_runner "$command" "$section"
        [ "$found_runner" = printing ] && [ -z "${seen[$command]:-}" ] || continue
        seen[$command]=1
        printf '%s\n' "$command"
    done < <(doc_commands "$source")
}

# --- the print server -----------------------------------------------------------
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
cups_ready=0
start_cups() {
    start_private_cups "$scratch/cups" || return 1
    # One queue as it comes, one set to A4 and to fit every page to it.
    # lpadmin warns that drivers are deprecated, and may exit 0 on a
    # failure: its words are shown if the queues are not there.
    lpadmin -p gridleaf-letter -E -v "file://$scratch/cups/out/printed.pdf" -P "$ppd" 2>"$scratch/lpadmin"
    lpadmin -p gridleaf-a4-fit -E -v "file://$scratch/cups/out/printed.pdf" -P "$ppd" \
        -o PageSize=A4 -o fit-to-page-default=true -o print-scaling-default=fill 2>>"$scratch/lpadmin"
    lpstat -v gridleaf-letter gridleaf-a4-fit >/dev/null 2>&1 ||
        { echo "the queues could not be made: $(cat "$scratch/lpadmin")"; return 1; }
    cups_ready=1
}

# Runs the print COMMAND on the queues where a page on PAPER shows its
# options, and checks what it printed against the page REFERENCE, PAGES
# times over.
print_and_check() {  # print_and_check WHAT COMMAND PAPER REFERENCE PAGES
    local what=$1 command=$2 paper=$3 reference=$4 pages=$5 queue queues status job line
    [ "$cups_ready" -eq 1 ] || start_cups || { fail "$what: no print server"; return; }
    queues="gridleaf-a4-fit"
    [ "$paper" = Letter ] || queues="gridleaf-letter gridleaf-a4-fit"
    for queue in $queues; do
        rm -f "$scratch/cups/out/printed.pdf"
        status=0
        LPDEST=$queue timeout "$most_seconds" bash -c "$command" </dev/null >"$scratch/out" 2>&1 || status=$?
        if [ "$status" -ne 0 ]; then
            fail "$what on $queue: exit status $status: $(cat "$scratch/out"); the queues: $(lpstat -v 2>&1)"
            grep -E '^E ' "$scratch/cups/log/error_log" | tail -5
            continue
        fi
        job=
        while IFS= read -r line; do
            [[ ! $line =~ ^request\ id\ is\ ([^ ]*) ]] || job=${BASH_REMATCH[1]}
        done <"$scratch/out"
        if ! job_completed "$job"; then
            fail "$what on $queue: job '$job' did not complete; the server's log ends:"
            grep -E '^[EW] ' "$scratch/cups/log/error_log" | tail -20
            continue
        fi
        case $command in
        *sides=*) fail "$what: this test does not know how to check its sides= option" ;;
        esac
        # Checked while the next job prints.
        check_pdf_later "$what on $queue" "$scratch/cups/out/printed.pdf" "$paper" "$reference" "$pages"
    done
}

# True when this script can start a CUPS server of its own.
can_print() {
    [ "$EUID" -eq 0 ] && command -v cupsd >/dev/null
}

# --- the commands --------------------------------------------------------------
# The gridleaf on the PATH is the built one with the bounds of every run of
# the program, which are tighter than the image tools need.
mkdir -p "$scratch/work" "$scratch/bin"
chmod 755 "$scratch"  # for the filters, which run as lp
bounded_copy "$gridleaf" "$scratch/bin"
cd "$scratch/work"
export PATH=$scratch/bin:$PATH HOME=$scratch
unset LPDEST PRINTER
declare -A paper_of reference_of pages_of  # for each PDF made: its paper, its page and how many times
declare -A page_of  # the reference page made by each gridleaf command, by its words
same_pdfs_once=1

n=0
while IFS= read -r command; do
    n=$((n + 1))
    what="command $n, '$command'"
    case $command in
    gridleaf* | img2pdf*)
        paper=Letter
        pages=1
        if [[ $command == gridleaf* ]]; then
            # The page itself, for reference: the command up to its first
            # pipe or redirection, made once for the same words.
            maker=${command%%[|>]*}
            maker=${maker%"${maker##*[! ]}"}
            reference=${page_of[$maker]:-}
            if [ -z "$reference" ]; then
                reference=$scratch/reference-$n.pbm
                if timeout "$most_seconds" bash -c "$maker >'$reference'"; then
                    page_of[$maker]=$reference
                else
                    fail "$what: gridleaf failed"
                fi
            fi
            [[ $command == "gridleaf -a4"* ]] && paper=A4
            # Straight to the printer.
            if [[ $command == *"| lp "* ]]; then
                if can_print; then
                    print_and_check "$what" "$command" "$paper" "$reference" 1
                    end_case_later "$what"
                else
                    skip "$what: a private CUPS server needs root and cupsd"
                fi
                continue
            fi
        else
            # From a page file that an earlier command wrote, such as the
            # Windows command's page.pbm (a Letter page made here when none
            # did), once for each time the command names it: a page each.
            reference=
            pages=0
            for word in $command; do
                case $word in *.pbm) reference=$word pages=$((pages + 1)) ;; esac
            done
            [ -n "$reference" ] || { fail "$what: reads no page file"; end_case "$what"; continue; }
            [ -f "$reference" ] || "$gridleaf" >"$reference"
            { read -r _ && read -r size; } <"$reference" || size=
            [ "$size" != "4960 7016" ] || paper=A4
        fi
        status=0
        timeout "$most_seconds" bash -c "$command" </dev/null >"$scratch/out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $(head -c 300 "$scratch/out")"
        made=0
        for word in $command; do
            case $word in
            "$reference") ;;
            *.pdf)
                made=1
                paper_of[$word]=$paper
                reference_of[$word]=$reference
                pages_of[$word]=$pages
                check_pdf_later "$what" "$word" "$paper" "$reference" "$pages"
                ;;
            *.pbm)
                made=1
                cmp -s "$word" "$reference" || fail "$what: $word is not the page"
                ;;
            esac
        done
        [ "$made" -eq 1 ] || fail "$what: makes neither a PDF nor a PBM file"
        end_case_later "$what"
        ;;
    lp*)
        if ! can_print; then
            skip "$what: a private CUPS server needs root and cupsd"
            continue
        fi
        printed=
        for word in $command; do
            case $word in *.pdf | *.pbm) printed=$word ;; esac
        done
        [ -n "$printed" ] && [ -n "${paper_of[$printed]:-}" ] ||
            { fail "$what: prints no file that an earlier command made"; end_case "$what"; continue; }
        print_and_check "$what" "$command" "${paper_of[$printed]}" "${reference_of[$printed]}" \
            "${pages_of[$printed]:-1}"
        end_case_later "$what"
        ;;
    bench/printing_routes.sh*)
        # In the source folder with the gridleaf above on the PATH, one
        # round: that it runs and times each route, not what it finds.  No
        # check runs beside it.
        checks_settled
        status=0
        (cd "$source" && PRINTING_ROUTES_ROUNDS=1 timeout "$most_seconds" bash -c "$command") </dev/null \
            >"$scratch/out" 2>&1 || status=$?
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $(tail -3 "$scratch/out")"
        # Its lines and the document's, read here: the routes it should
        # time, the routes it timed, and its line for one round.
        routes=0 timed=0 round=0 output=
        while IFS= read -r line || [ -n "$line" ]; do
            [[ ! $line =~ ^\ \ \ \ gridleaf\ \|\ .*\ letter\.pdf$ ]] || routes=$((routes + 1))
        done <"$source/docs/printing.md"
        while IFS= read -r line || [ -n "$line" ]; do
            output+=$line$'\n'
            [[ $line != "Letter page, 1 rounds:"* ]] || round=1
            [[ ! $line =~ ^\ \ gridleaf\ \|\ .*\ [0-9.]+\ \([0-9.]+-[0-9.]+\)\ +[0-9.]+\ +[0-9]+$ ]] || timed=$((timed + 1))
        done <"$scratch/out"
        [ "$round" -eq 1 ] || fail "$what: not one round: $(head -1 "$scratch/out")"
        [ "$timed" -eq "$routes" ] || fail "$what timed $timed of the $routes routes: ${output%$'\n'}"
        printf '%s' "$output"
        end_case "$what"
        ;;
    *)
        fail "$what: this test does not know how to run it"
        end_case "$what"
        ;;
    esac
done < <(commands)

checks_settled
[ "$n" -gt 0 ] || { fail "no printing command found in the documents"; end_case; }
finish printing
