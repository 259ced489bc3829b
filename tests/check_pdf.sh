# The check of a PDF of the page, sourced by the tests that make or print
# one: check_pdf WHAT PDF PAPER REFERENCE [PAGES] fails the case (cases.sh)
# unless PDF is PAGES pages (1 if not given) of PAPER (Letter or A4, within
# 0.5 pt), each of which, rendered back at 600 dpi, is the page REFERENCE
# (a PBM): the same pixels, or its grid where the page has it, at scale
# 1 +- 0.001 and offset within 2 pixels each way, as $grid_scale measures
# it.  Its files go to $scratch.

# Paper sizes in points, and the tolerance.
page_size_ok() {  # page_size_ok PDFINFO-OUTPUT PAPER
    local size expected
    size=$(sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' "$1")
    case $2 in
    Letter) expected="612 792" ;;
    A4) expected="595.28 841.89" ;;
    esac
    awk -v s="$size" -v e="$expected" 'BEGIN { split(s, a); split(e, b)
        exit !(a[1] != "" && a[1] - b[1] <= 0.5 && b[1] - a[1] <= 0.5 && a[2] - b[2] <= 0.5 && b[2] - a[2] <= 0.5) }' ||
        { echo "page size $size pt, not $2 ($expected pt)"; return 1; }
}

# Checks that PDF is PAGES pages of PAPER, each matching REFERENCE.  The
# rendering is an uncompressed TIFF, which grid_scale reads as it is.  A
# page at 600 dpi takes pdftocairo some 270 MB, and on huge pages (a glibc
# tunable: its allocations only, nothing it draws) half the time or less,
# most of it spent in page faults otherwise; grid_scale's two pages, a
# third of its time.
check_pdf() {  # check_pdf WHAT PDF PAPER REFERENCE [PAGES]
    local what=$1 pdf=$2 paper=$3 reference=$4 expected=${5:-1} pages page why
    [ -s "$pdf" ] || { fail "$what: no PDF was made"; return; }
    pdfinfo "$pdf" >"$scratch/pdfinfo" 2>&1 || { fail "$what: not a PDF: $(head -3 "$scratch/pdfinfo")"; return; }
    pages=$(sed -n 's/^Pages: *//p' "$scratch/pdfinfo")
    [ "$pages" = "$expected" ] || fail "$what: $pages pages, not $expected"
    why=$(page_size_ok "$scratch/pdfinfo" "$paper") || fail "$what: $why"
    for ((page = 1; page <= expected; page++)); do
        GLIBC_TUNABLES=glibc.malloc.hugetlb=1 pdftocairo -tiff -tiffcompression none -r 600 -mono \
            -f "$page" -l "$page" -singlefile "$pdf" "$scratch/rendered" ||
            { fail "$what: page $page could not be rendered"; return; }
        why=$(GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$grid_scale" "$reference" "$scratch/rendered.tif") ||
            fail "$what: page $page is not the page at 1:1: $why"
        echo "  $paper, page $page: $why"
    done
}

# The same check in the background, for a test that has more to do while a
# page renders (a print job to wait for, the next command):
#   check_pdf_later WHAT PDF PAPER REFERENCE [PAGES]  checks a copy of PDF,
#       taken at once, in a process of its own; what it finds counts for
#       the case that is open now.
#   end_case_later [WHAT]  ends that case (end_case) once its checks have
#       ended, meanwhile opening the next one.  One such case waits at a
#       time: the next one to wait settles the one before.
#   checks_settled  waits for every check and ends the case that waits,
#       its lines shown then; a test calls it before it times anything
#       and before finish.
#   checks_stopped  stops any check still running (for the clean-up).
# Each check's files are in a folder of its own under $scratch/checks.
check_count=0
open_checks=()     # the open case's checks, by number
waiting_checks=()  # those of the case that waits for them
waiting_what= waiting_ok=1 waiting=0
declare -A check_pid check_what

check_pdf_later() {  # check_pdf_later WHAT PDF PAPER REFERENCE [PAGES]
    local what=$1 pdf=$2 dir
    check_count=$((check_count + 1))
    dir=$scratch/checks/$check_count
    mkdir -p "$dir"
    if [ -s "$pdf" ]; then cp -- "$pdf" "$dir/document.pdf"; else : >"$dir/document.pdf"; fi
    (
        scratch=$dir
        check_pdf "$what" "$dir/document.pdf" "${@:3}"
        rm -f "$dir/rendered.tif"
        exit 0
    ) >"$dir/out" 2>&1 &
    check_pid[$check_count]=$! check_what[$check_count]=$what
    open_checks+=("$check_count")
}

# Waits for the checks named, shows their lines and fails the case that is
# open on any fault they found.
checks_ended() {  # checks_ended NUMBER...
    local number status
    for number in "$@"; do
        status=0
        wait "${check_pid[$number]}" || status=$?
        cat "$scratch/checks/$number/out"
        if [ "$status" -ne 0 ]; then
            fail "${check_what[$number]}: the check of its PDF ended with status $status"
        elif grep -q '^FAIL: ' "$scratch/checks/$number/out"; then
            case_ok=0
        fi
        rm -rf "${scratch:?}/checks/$number"
        unset "check_pid[$number]" "check_what[$number]"
    done
}

checks_settled() {
    local open_ok=$case_ok
    if [ "$waiting" -eq 1 ]; then
        case_ok=$waiting_ok
        checks_ended "${waiting_checks[@]}"
        end_case "$waiting_what"
        waiting=0 waiting_checks=()
        case_ok=$open_ok
    fi
    [ "${#open_checks[@]}" -eq 0 ] || checks_ended "${open_checks[@]}"
    open_checks=()
}

end_case_later() {  # end_case_later [WHAT]
    if [ "${#open_checks[@]}" -eq 0 ]; then
        end_case "${1:-}"
        return
    fi
    if [ "$waiting" -eq 1 ]; then
        # The case before settles first: only its checks, not this one's.
        local mine=("${open_checks[@]}")
        open_checks=()
        checks_settled
        open_checks=("${mine[@]}")
    fi
    waiting=1 waiting_what=${1:-} waiting_ok=$case_ok waiting_checks=("${open_checks[@]}")
    open_checks=()
    case_ok=1
}

checks_stopped() {
    local pid
    for pid in "${check_pid[@]}"; do kill "$pid" 2>/dev/null || true; done
}
