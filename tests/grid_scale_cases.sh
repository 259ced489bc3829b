#!/usr/bin/env bash
# grid_scale's verdicts on small pages, a row of the table each: what the
# printing tests rely on when they call a rendering "the page".  The page
# is an asymmetric mark on 12 x 10 pixels, so that its rows have padding
# bits and a flip or a slip of the bit order moves pixels by more than the
# 2 that a page without a grid may be off by.  The pictures are made and
# the verdicts read with the shell's own words where they can be: a process
# costs more than most cases' check.
# Usage: grid_scale_cases.sh GRID_SCALE
set -euo pipefail
grid_scale=$(realpath "$1")

# shellcheck source=cases.sh
source "${BASH_SOURCE[0]%/*}/cases.sh"

scratch=$(mktemp -d /tmp/gridleaf-grid-scale.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# make_pbm FILE PADDING ROW...: a binary PBM of the rows, "#" black and "."
# white; PADDING 1 sets each row's padding bits, which a reader must ignore.
make_pbm() {
    local file=$1 padding=$2 row bits x hex escapes=
    shift 2
    for row in "$@"; do
        bits=${row//\#/1}
        bits=${bits//./0}
        while [ $((${#bits} % 8)) -ne 0 ]; do bits+=$padding; done
        for ((x = 0; x < ${#bits}; x += 8)); do
            printf -v hex %02x "$((2#${bits:x:8}))"
            escapes+="\\x$hex"
        done
    done
    # shellcheck disable=SC2059  # the bytes' escapes are the format
    printf "P4\\n%d %d\\n$escapes" "${#1}" "$#" >"$file"
}

page=(
    "............"
    "............"
    "...#######.."
    "...#........"
    "...###......"
    "...#........"
    "...#........"
    "............"
    "............"
    "............"
)
make_pbm "$scratch/page.pbm" 0 "${page[@]}"
printf -v page_text '%s\n' "${page[@]}"

# The page's rows changed by a sed expression.
changed() {  # changed SED-EXPRESSION: the rows, one a line
    sed "$1" <<<"${page_text%$'\n'}"
}

# check WHAT STATUS WORDS PADDING ROWS [PAGE]: grid_scale on the picture of
# ROWS (one a line) against the page (page.pbm unless PAGE is given) must
# exit with STATUS and say WORDS.
check() {
    local what=$1 expected=$2 words=$3 padding=$4 reference=${6:-$scratch/page.pbm} status=0 rows out
    mapfile -t rows <<<"$5"
    make_pbm "$scratch/picture.pbm" "$padding" "${rows[@]}"
    out=$("$grid_scale" "$reference" "$scratch/picture.pbm" 2>&1) || status=$?
    [ "$status" -eq "$expected" ] || fail "$what: exit status $status, not $expected: $out"
    [[ $out == *"$words"* ]] || fail "$what: says '$out', not '$words'"
    end_case "$what"
}

same="the same pixels as the page"
near="every mark within 2 pixels of its place: yes"
far="every mark within 2 pixels of its place: no"

# --- the same pixels --------------------------------------------------------------
check "the page itself" 0 "$same" 0 "$(changed '')"
check "the page with its padding bits set" 0 "$same" 1 "$(changed '')"
check "a white column more, as a renderer rounds up" 0 "$same" 0 "$(changed 's/$/./')"
check "a white row more" 0 "$same" 0 "$(changed '$p')"

# --- a page without a grid: every mark within 2 pixels ---------------------------
check "two white columns more" 0 "$near" 0 "$(changed 's/$/../')"
check "moved 2 right and 2 down" 0 "$near" 0 "$(printf '%s\n' "${page[0]}" "${page[0]}"; changed 's/^\(.*\)..$/..\1/; 9,$d')"
check "moved 3 right" 1 "$far" 0 "$(changed 's/^\(.*\)...$/...\1/')"
check "a black pixel in the column more" 1 "$far" 0 "$(changed 's/$/./; 5s/.$/#/')"
check "a black pixel in the row more" 1 "$far" 0 "$(changed '$p' | sed '11s/^./#/')"
check "a stray pixel far from the marks" 1 "$far" 0 "$(changed '9s/.$/#/')"
check "the end of a bar missing" 1 "$far" 0 "$(changed '3s/#######/####.../')"
# A page wider than 64 pixels, with a mark on each side of pixel 64.
wide_rows() {  # wide_rows X...: five rows of 70 pixels, black at each X from the second to the fourth
    local y x row
    for ((y = 0; y < 5; y++)); do
        printf -v row '%70s' ''
        row=${row// /.}
        if [ "$y" -ge 1 ] && [ "$y" -le 3 ]; then
            for x in "$@"; do row=${row:0:x}#${row:x+1}; done
        fi
        echo "$row"
    done
}
mapfile -t wide < <(wide_rows 62 65)
make_pbm "$scratch/wide.pbm" 0 "${wide[@]}"
check "a wide page moved 2 left, across pixel 64" 0 "$near" 0 "$(wide_rows 60 63)" "$scratch/wide.pbm"
check "a wide page moved 2 right, across pixel 64" 0 "$near" 0 "$(wide_rows 64 67)" "$scratch/wide.pbm"
check "a wide page moved 3 right" 1 "$far" 0 "$(wide_rows 65 68)" "$scratch/wide.pbm"
# reversed TEXT: TEXT backwards, in `backwards`.
reversed() {
    local k
    backwards=
    for ((k = ${#1} - 1; k >= 0; k--)); do backwards+=${1:k:1}; done
}
flipped=
for row in "${page[@]}"; do
    row+="...."
    reversed "${row:0:8}"
    flipped+=$backwards
    reversed "${row:8:8}"
    flipped+=${backwards:4:4}$'\n'
done
check "each byte's pixels in the other order" 1 "$far" 0 "${flipped%$'\n'}"

# --- what it cannot read ----------------------------------------------------------
status=0
out=$("$grid_scale" "$scratch/page.pbm" "$0" 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "a script for a picture: exit status $status, not 2: $out"
end_case "a script for a picture"

finish grid_scale
