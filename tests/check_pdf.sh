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
# most of it spent in page faults otherwise.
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
        why=$("$grid_scale" "$reference" "$scratch/rendered.tif") ||
            fail "$what: page $page is not the page at 1:1: $why"
        echo "  $paper, page $page: $why"
    done
}
