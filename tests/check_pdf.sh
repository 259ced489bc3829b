# The check of a PDF of the page, sourced by the tests that make or print
# one: check_pdf WHAT PDF PAPER REFERENCE [PAGES] fails the case (cases.sh)
# unless PDF is PAGES pages (1 if not given) of PAPER (Letter or A4, within
# 0.5 pt), each of which, rendered back at 600 dpi, is the page REFERENCE
# (a PBM): the same pixels, or its grid where the page has it, at scale
# 1 +- 0.001 and offset within 2 pixels each way, as $grid_scale measures
# it.  Its files go to $scratch.
#
# A test checks many PDFs, so what the tools say is read with the shell's
# own words, not a process a line.

# A decimal number of points as millionths, in `micro`; false for anything
# else.  pdfinfo writes six digits at most, so this is exact.
points_as_micro() {  # points_as_micro NUMBER
    [[ $1 =~ ^([0-9]+)(\.([0-9]*))?$ ]] || return 1
    local fraction=${BASH_REMATCH[3]}000000
    micro=$((10#${BASH_REMATCH[1]} * 1000000 + 10#${fraction:0:6}))
}

# Paper sizes in points, and the tolerance: size_fault is what is wrong
# with SIZE, pdfinfo's width and height ("W H"), for PAPER, or nothing.
page_size_ok() {  # page_size_ok SIZE PAPER
    local expected width height micro
    case $2 in
    Letter) expected="612 792" ;;
    A4) expected="595.28 841.89" ;;
    esac
    size_fault=
    points_as_micro "${1% *}" && width=$micro && points_as_micro "${1#* }" && height=$micro &&
        points_as_micro "${expected% *}" && ((width - micro <= 500000 && micro - width <= 500000)) &&
        points_as_micro "${expected#* }" && ((height - micro <= 500000 && micro - height <= 500000)) && return
    size_fault="page size $1 pt, not $2 ($expected pt)"
    return 1
}

# Checks that PDF is PAGES pages of PAPER, each matching REFERENCE.  The
# rendering is an uncompressed TIFF, which grid_scale reads as it is.  A
# page at 600 dpi takes pdftocairo some 270 MB, and on huge pages (a glibc
# tunable: its allocations only, nothing it draws) half the time or less,
# most of it spent in page faults otherwise; grid_scale's two pages, a
# third of its time.  Its files are $scratch/pdfinfo and rendered.tif, their
# names after the prefix $check_files instead where that is set.
check_pdf() {  # check_pdf WHAT PDF PAPER REFERENCE [PAGES]
    local what=$1 pdf=$2 paper=$3 reference=$4 expected=${5:-1} files=${check_files:-$scratch/} \
        pages='' size='' size_fault page why line
    [ -s "$pdf" ] || { fail "$what: no PDF was made"; return; }
    pdfinfo "$pdf" >"${files}pdfinfo" 2>&1 || { fail "$what: not a PDF: $(head -3 "${files}pdfinfo")"; return; }
    while IFS= read -r line; do
        case $line in
        Pages:*) [ -n "$pages" ] || { pages=${line#Pages:}; pages=${pages#"${pages%%[! ]*}"}; } ;;
        "Page size:"*)
            [[ -n $size || ! $line =~ ^Page\ size:\ *([0-9.]*)\ x\ ([0-9.]*)\ pts ]] ||
                size="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
            ;;
        esac
    done <"${files}pdfinfo"
    [ "$pages" = "$expected" ] || fail "$what: $pages pages, not $expected"
    page_size_ok "$size" "$paper" || fail "$what: $size_fault"
    for ((page = 1; page <= expected; page++)); do
        GLIBC_TUNABLES=glibc.malloc.hugetlb=1 pdftocairo -tiff -tiffcompression none -r 600 -mono \
            -f "$page" -l "$page" -singlefile "$pdf" "${files}rendered" ||
            { fail "$what: page $page could not be rendered"; return; }
        why=$(GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$grid_scale" "$reference" "${files}rendered.tif") ||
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
# Check N's files are $scratch/checks/N.*, removed when it has ended.
#
# With same_pdfs_once=1, a PDF that is an earlier one's of the same paper,
# page and pages but for its /ID, its dates and its job's number in a
# printer's job header is not rendered again: none of these is drawn or
# counted, so its check is the earlier one's, whose lines it shows and
# whose faults fail its case too.  A print server's copies of one PDF, and
# one command's PDFs printed on two queues, differ in those alone.  The
# test must not write a REFERENCE again while it runs.
check_count=0
open_checks=()     # the open case's checks, by number
waiting_checks=()  # those of the case that waits for them
waiting_what= waiting_ok=1 waiting=0
declare -A check_pid check_what check_same check_of_key check_lines check_failed check_status

# The sed expressions that blank what changes from copy to copy of a PDF.
# An encrypted PDF's key is made from its /ID, so its copies are never the
# same: F writes the copy's own name into what is compared.
pdf_copy_marks='/\/Encrypt/F
s/^(@PJL JOB NAME = "[^"]*" DISPLAY = ")[0-9]+ /\1 /
s/\/ID *\[ *<[0-9A-Fa-f]*> *<[0-9A-Fa-f]*> *\]/\/ID []/g
s/\/(CreationDate|ModDate) *\(D:[0-9]{4,14}[-+Z0-9\x27]{0,7}\)/\/\1 ()/g'

check_pdf_later() {  # check_pdf_later WHAT PDF PAPER REFERENCE [PAGES]
    local what=$1 pdf=$2 files key
    [ "$check_count" -gt 0 ] || mkdir -p "$scratch/checks"
    check_count=$((check_count + 1))
    files=$scratch/checks/$check_count.
    if [ -s "$pdf" ]; then cp -- "$pdf" "${files}pdf"; else : >"${files}pdf"; fi
    check_what[$check_count]=$what
    if [ "${same_pdfs_once:-0}" = 1 ] && [ -s "${files}pdf" ]; then
        key=$(LC_ALL=C sed -E "$pdf_copy_marks" "${files}pdf" | sha256sum)
        key="${key%% *} ${3:-} ${4:-} ${5:-1}"
        if [ -n "${check_of_key[$key]:-}" ]; then
            check_same[$check_count]=${check_of_key[$key]}
            open_checks+=("$check_count")
            return
        fi
        check_of_key[$key]=$check_count
    fi
    (
        check_files=$files
        check_pdf "$what" "${files}pdf" "${@:3}"
        exit 0
    ) >"${files}out" 2>&1 &
    check_pid[$check_count]=$!
    open_checks+=("$check_count")
}

# Waits for check NUMBER, once, and keeps what it found: its lines in
# check_lines, its exit status in check_status, and check_failed 1 when it
# found a fault.  Its files go.
check_result() {  # check_result NUMBER
    local number=$1 status=0 line lines='' found=0
    [ -z "${check_status[$number]:-}" ] || return 0
    wait "${check_pid[$number]}" || status=$?
    while IFS= read -r line || [ -n "$line" ]; do
        lines+=$line$'\n'
        [[ $line != "FAIL: "* ]] || found=1
    done <"$scratch/checks/$number.out"
    [ "$status" -eq 0 ] || found=1
    check_lines[$number]=$lines check_status[$number]=$status check_failed[$number]=$found
    unset "check_pid[$number]"
    rm -f -- "$scratch/checks/$number".{pdf,out,pdfinfo,rendered.tif}
}

# Waits for the checks named, shows their lines and fails the case that is
# open on any fault they found.
checks_ended() {  # checks_ended NUMBER...
    local number first
    for number in "$@"; do
        first=${check_same[$number]:-}
        if [ -n "$first" ]; then
            check_result "$first"
            rm -f -- "$scratch/checks/$number.pdf"
            echo "  as ${check_what[$first]}: the same PDF but for its /ID, dates and job number"
            [ "${check_failed[$first]}" -eq 0 ] ||
                fail "${check_what[$number]}: the same PDF as ${check_what[$first]}, which failed its check"
            continue
        fi
        check_result "$number"
        printf '%s' "${check_lines[$number]}"
        if [ "${check_status[$number]}" -ne 0 ]; then
            fail "${check_what[$number]}: the check of its PDF ended with status ${check_status[$number]}"
        elif [ "${check_failed[$number]}" -eq 1 ]; then
            case_ok=0
        fi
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
