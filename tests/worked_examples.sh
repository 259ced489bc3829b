#!/usr/bin/env bash
# The measuring guide's worked examples, worked again from their readings:
# a figure that the text gives must be what its readings make, rounded as
# the text writes it, so that a reading changed without its figures (or a
# slip in the arithmetic) fails here rather than misleading a reader.
#   - every sum the text writes out, "A op B ... = C", must come to C;
#   - every span, "100 to 4900: 203.20 mm", must be the labels' difference
#     in millimetres, and every "N pixels (X mm)" the pixels in millimetres;
#   - each example's figures, taken from its sentences (the table below),
#     must follow from its readings and agree with the other examples and
#     the record.
# Usage: worked_examples.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
guide=$source/docs/measuring.md

# The guide with each paragraph, list item, table row or heading on one
# line, so that a sentence can be found whatever its line breaks.
text=$(awk '
    function flush() { if (p != "") print p; p = "" }
    /^$/ { flush(); next }
    /^(- |\||#|    |<!--|-->)/ { flush(); p = $0; next }
    { sub(/^ +/, ""); p = p == "" ? $0 : p " " $0 }
    END { flush() }' "$guide")

# The checks are gathered as awk code, in order, and run at the end by one
# awk, as a run costs far more than its arithmetic: each computes a figure,
# rounds it as the text writes it, and prints what is wrong as a line
# "CASE<TAB>FAULT".  The faults that this script finds itself are kept the
# same way, and each case reports its own once all are known.
checks=''
faults=()
case_names=()
fault() {  # fault WHAT IS WRONG: a fault of the case being gathered
    faults+=("${#case_names[@]}"$'\t'"$*")
}
case_done() {  # case_done NAME: the checks gathered since the last case make NAME
    case_names+=("$1")
}
# awk_string TEXT: TEXT as an awk string constant, in quoted.
awk_string() {
    quoted=${1//\\/\\\\}
    quoted=\"${quoted//\"/\\\"}\"
}
# check WRITTEN VALUE FAULT: awk code that computes VALUE (an awk
# expression), rounds it as WRITTEN is written and, unless that is WRITTEN,
# prints FAULT (awk code for a string, in which _got is the figure).
check() {
    local written
    awk_string "$1"
    written=$quoted
    checks+="
    _got = rounded($written, $2)
    if (_got != $written) print ${#case_names[@]} \"\t\" $3"
}
# rounded(WRITTEN, VALUE): VALUE rounded to as many decimals as WRITTEN has.
rounding='
    function rounded(written, value,    d, r) {
        d = index(written, ".") ? length(written) - index(written, ".") : 0
        r = sprintf("%." d "f", value)
        if (r ~ /^-0(\.0*)?$/) r = substr(r, 2)
        return r
    }'

# What every computation may use: the page's millimetre, Letter's width,
# and the helpers for directions.
prelude=$rounding'
    function abs(v) { return v < 0 ? -v : v }
    function near(a, b) { return abs(a - b) < 0.005 }
    # A figure with its direction word, as a signed number.
    function signed(value, way, plus) { return way == plus ? value : -value }
    BEGIN { mm_per_px = 25.4 / 600; letter_width_mm = 215.9 }'

# --- every sum written out -----------------------------------------------------
number='[(]*-?[0-9]+(\.[0-9]+)?[)]*'
sums=0
while IFS= read -r sum; do
    sums=$((sums + 1))
    left=${sum% = *}
    written=${sum##* = }
    awk_string "'$sum': it comes to "
    check "$written" "sprintf(\"%.10f\", ${left//x/*})" "$quoted _got"
done < <(grep -oE "$number( [-+x/] $number)+ = -?[0-9]+(\.[0-9]+)?" <<<"$text")
[ "$sums" -gt 10 ] || fault "only $sums sums found in the guide"
case_done "$sums sums"

# --- spans and pixels ----------------------------------------------------------
spans=0
while IFS= read -r span; do
    spans=$((spans + 1))
    [[ $span =~ ^([0-9]+)\ to\ ([0-9]+)(\ or\ ([0-9]+)\ to\ ([0-9]+))?[^0-9]*([0-9.]+)\ mm$ ]]
    written=${BASH_REMATCH[6]}
    for pair in "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}" "${BASH_REMATCH[4]} ${BASH_REMATCH[5]}"; do
        [ "$pair" != " " ] || continue
        read -r from to <<<"$pair"
        awk_string "'$span': $pair is "
        check "$written" "(($to - $from) * 25.4 / 600) \"\"" "$quoted _got \" mm\""
    done
done < <(grep -oE '[0-9]+ to [0-9]+( or [0-9]+ to [0-9]+)?( across \(|: )[0-9.]+ mm' <<<"$text")
while IFS= read -r pixels; do
    spans=$((spans + 1))
    [[ $pixels =~ ([0-9]+)\ pixels ]] && count=${BASH_REMATCH[1]}
    [[ $pixels =~ ([0-9.]+)\ mm ]] && written=${BASH_REMATCH[1]}
    awk_string "'$pixels': $count pixels are "
    check "$written" "($count * 25.4 / 600) \"\"" "$quoted _got \" mm\""
done < <(grep -oE '[0-9]+ pixels \([0-9.]+ mm\)|[0-9.]+ mm \([0-9]+ pixels\)' <<<"$text")
# In inches: a span's true length is its labels' difference over 600.
inch_spans=0
while IFS= read -r span; do
    inch_spans=$((inch_spans + 1))
    [[ $span =~ ^([0-9]+)\ to\ ([0-9]+).*[^0-9.]([0-9.]+)\ in$ ]]
    written=${BASH_REMATCH[3]}
    awk_string "'$span': ${BASH_REMATCH[1]} to ${BASH_REMATCH[2]} is "
    check "$written" "sprintf(\"%.10f\", (${BASH_REMATCH[2]} - ${BASH_REMATCH[1]}) / 600)" "$quoted _got \" in\""
done < <(grep -oE '[0-9]+ to [0-9]+(: [0-9.]+ mm, | (across|down) \()[0-9.]+ in' <<<"$text")
[ "$inch_spans" -gt 10 ] || fault "only $inch_spans spans in inches found in the guide"
spans=$((spans + inch_spans))
[ "$spans" -gt 10 ] || fault "only $spans spans found in the guide"
case_done "$spans spans and lengths in pixels"

# --- inches and millimetres ----------------------------------------------------
# Every length given both ways, "1/64 inch (0.40 mm)", "288 mm (11 1/3 in)"
# or a reading and its decimal, "7 31/32 in, 7.96875 in", must be the same
# length, rounded as written: the millimetres, or the decimal.
inch='([0-9]+ )?[0-9]+(/[0-9]+|\.[0-9]+)?'
# inches("7 31/32"): the number, to ten decimals.
inches='
    function inches(t,    n, w, f, v) {
        n = split(t, w, " ")
        v = split(w[n], f, "/") == 2 ? (n == 2 ? w[1] : 0) + f[1] / f[2] : w[n]
        return sprintf("%.10f", v)
    }'
lengths=0
while IFS= read -r pair; do
    lengths=$((lengths + 1))
    if [[ $pair =~ ^(.*)\ in(ch)?\ \(([0-9.]+)\ mm\)$ ]]; then
        written=${BASH_REMATCH[3]} length=${BASH_REMATCH[1]} in_mm=1
    elif [[ $pair =~ ^([0-9.]+)\ mm\ \((.*)\ in\)$ ]]; then
        written=${BASH_REMATCH[1]} length=${BASH_REMATCH[2]} in_mm=1
    elif [[ $pair =~ ^([0-9]+\.[0-9]+)\ in,\ or\ (.*)\ in$ ]]; then
        written=${BASH_REMATCH[1]} length=${BASH_REMATCH[2]} in_mm=0
    elif [[ $pair =~ ^(.*)\ in,\ ([0-9]+\.[0-9]+)\ in$ ]]; then
        written=${BASH_REMATCH[2]} length=${BASH_REMATCH[1]} in_mm=0
    else
        fault "'$pair': this test does not know how to read it"
        continue
    fi
    # The millimetres, or the decimal.
    awk_string "$length"
    length=$quoted
    if [ "$in_mm" -eq 1 ]; then value="(inches($length) * 25.4) \"\""; else value="inches($length)"; fi
    awk_string "'$pair': that is "
    check "$written" "$value" "$quoted _got \", not $written\""
done < <(grep -oE "$inch inch \([0-9.]+ mm\)|$inch in \([0-9.]+ mm\)|[0-9.]+ mm \($inch in\)|$inch in, $inch in|[0-9.]+ in, or $inch in" <<<"$text")
[ "$lengths" -ge 8 ] || fault "only $lengths lengths in inches and millimetres found in the guide"
case_done "$lengths lengths in inches and millimetres"

# --- the examples --------------------------------------------------------------
# example PATTERN: the guide holds PATTERN, a piece of a sentence in which
# {name} is a figure (a number or a word) that the example gives, named
# here, and {=name} one that must be, as written, the figure already named
# so.  expect NAME COMPUTATION: the figure NAME is COMPUTATION (an awk
# expression over the figures' names) rounded as the text writes it, or for
# a word the word.  holds CONDITION: an awk condition over the figures.
declare -A figure
# What a regex escapes to match a piece of text as it is (& in the
# replacement is what was matched).
shopt -s patsub_replacement
# shellcheck disable=SC2016 # a pattern: $ is one of its characters
special='[][\\.*^$(){}+?|/]'
example() {
    local rest=$1 regex='' names=() literal name i value
    while [[ $rest =~ ^([^{]*)\{(=?[a-z_]+)\}(.*)$ ]]; do
        literal=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]} rest=${BASH_REMATCH[3]}
        regex+=${literal//$special/\\&}'(-?[0-9]+(\.[0-9]+)?|[a-z]+)'
        names+=("$name")
    done
    regex+=${rest//$special/\\&}
    if ! [[ $text =~ $regex ]]; then
        fault "the guide no longer says '$1'"
        return
    fi
    for i in "${!names[@]}"; do
        name=${names[$i]}
        value=${BASH_REMATCH[$((2 * i + 1))]}
        if [[ $name == =* ]]; then
            [ "$value" = "${figure[${name#=}]:-}" ] ||
                fault "'$1': ${name#=} is ${figure[${name#=}]:-not given} earlier, here $value"
        elif [ -n "${figure[$name]:-}" ]; then
            fault "'$1': this test names two figures $name"
        else
            figure[$name]=$value
            # From here on the checks see it: a number as a number, a word
            # as a string.
            if [[ $value == [0-9]* || $value == -[0-9]* ]]; then
                checks+="
    $name = \"$value\" + 0"
            else
                checks+="
    $name = \"$value\""
            fi
        fi
    done
}

expect() {  # expect NAME COMPUTATION
    local written=${figure[$1]:-} got=_value
    [ -n "$written" ] || { fault "no figure $1 was found to check"; return; }
    # A word as it is; a number to ten decimals, rounded as the text
    # writes it where the text writes a number.
    [[ ! $written =~ ^-?[0-9] ]] || got="rounded(\"$written\", _value)"
    awk_string "$1: the guide says $written, but $2 is "
    checks+="
    _v = ($2)
    _value = (_v ~ /^[a-z]+\$/) ? _v : sprintf(\"%.10f\", _v)
    _got = $got
    if (_got != \"$written\") print ${#case_names[@]} \"\t\" $quoted _got"
}

holds() {  # holds CONDITION
    awk_string "does not hold: $1"
    checks+="
    if (!($1)) print ${#case_names[@]} \"\t\" $quoted"
}

# Scale and correction, on Letter.
example "the spans are {across_from} to {across_to} across ({span_across} mm) and {down_from} to {down_to} down ({span_down} mm)"
example "Across reads {across} mm: scale {=across} / {=span_across} = {scale_across}, {narrow} % narrow; correction {=span_across} / {=across} = {correction_across}, {correction_across_pct} %."
expect scale_across 'across / span_across'
expect narrow '100 * (1 - across / span_across)'
expect correction_across 'span_across / across'
expect correction_across_pct '100 * span_across / across'
example "Down reads {down} mm: scale {=down} / {=span_down} = {scale_down}, {long} % long; correction {=span_down} / {=down} = {correction_down}, {correction_down_pct} %."
expect scale_down 'down / span_down'
expect long '100 * (down / span_down - 1)'
expect correction_down 'span_down / down'
expect correction_down_pct '100 * span_down / down'
case_done "the scale and correction example"

# The same example in inches: the same printout, the same spans, read on a
# ruler in 64ths.
example "The same example in inches, read on a ruler marked in 1/64 inch: the spans are {=across_from} to {=across_to} across ({in_span_across} in) and {=down_from} to {=down_to} down ({in_span_down} in, or"
expect in_span_across '(across_to - across_from) / 600'
expect in_span_down '(down_to - down_from) / 600'
example "Across reads {in_whole_across} {in_part_across}/{in_of_across} in, {in_across} in: scale {=in_across} / {=in_span_across} = {in_scale_across}, {in_narrow} % narrow; correction {=in_span_across} / {=in_across} = {in_correction_across}, {in_correction_across_pct} %."
expect in_scale_across 'in_across / in_span_across'
expect in_narrow '100 * (1 - in_across / in_span_across)'
expect in_correction_across 'in_span_across / in_across'
expect in_correction_across_pct '100 * in_span_across / in_across'
example "Down reads {in_whole_down} {in_part_down}/{in_of_down} in, {in_down} in: scale {=in_down} / {=in_span_down} = {in_scale_down}, {in_long} % long; correction {=in_span_down} / {=in_down} = {in_correction_down}, {in_correction_down_pct} %."
expect in_scale_down 'in_down / in_span_down'
expect in_long '100 * (in_down / in_span_down - 1)'
expect in_correction_down 'in_span_down / in_down'
expect in_correction_down_pct '100 * in_span_down / in_down'
# Each reading is a mark of a ruler in 64ths, and the reading of the same
# line in millimetres to within half a mark.
holds '64 % in_of_across == 0 && 64 % in_of_down == 0'
holds 'near(in_whole_across + in_part_across / in_of_across, in_across) && near(in_whole_down + in_part_down / in_of_down, in_down)'
holds 'abs(in_across * 25.4 - across) <= 25.4 / 128 && abs(in_down * 25.4 - down) <= 25.4 / 128'
example "a reading 1/128 inch off, half a mark, moves a scale by {in_error} % over {=in_span_across} in."
expect in_error '100 / 128 / in_span_across'
case_done "the example in inches"

# One factor for both.
example "In the example they are {apart} apart. Their mean, ({=correction_across_pct} + {=correction_down_pct}) / 2 = {mean} %, leaves the page {off} % off each way: {narrow_mm} mm narrow over the {rounded_across} mm across and {long_mm} mm long over the {rounded_down} mm down."
expect apart 'correction_across_pct - correction_down_pct'
expect mean '(correction_across_pct + correction_down_pct) / 2'
expect off '100 * (1 - scale_across * mean / 100)'
expect off '100 * (scale_down * mean / 100 - 1)'
expect narrow_mm 'span_across * (1 - scale_across * mean / 100)'
expect long_mm 'span_down * (scale_down * mean / 100 - 1)'
expect rounded_across 'span_across'
expect rounded_down 'span_down'
case_done "the one-factor example"

# Skew, on the same page.
example "so the rows are {=down_from} and {=down_to}. Column {skew_column} lies {top_mm} mm from the left edge at row {=down_from} and {bottom_mm} mm at row {=down_to}. The difference, {difference} mm, over {distance} mm gives 57.3 x {=difference} / {=distance} = {skew} degrees, {skew_way}."
expect difference 'top_mm - bottom_mm'
expect distance '(down_to - down_from) * mm_per_px * scale_down'
expect skew '57.3 * difference / distance'
expect skew_way 'top_mm > bottom_mm ? "clockwise" : "anticlockwise"'
case_done "the skew example"

# The page's place, by the target and by a grid line.
example "Example: left {left} mm, right {right} mm: ({=left} - {=right}) / 2 = {shift_across} mm to the {shift_across_way}. Top {top} mm, bottom {bottom} mm: ({=top} - {=bottom}) / 2 = -{shift_down}, so {=shift_down} mm {shift_down_way}."
expect shift_across 'abs(left - right) / 2'
expect shift_across_way 'left > right ? "right" : "left"'
expect shift_down 'abs(top - bottom) / 2'
expect shift_down_way 'top > bottom ? "down" : "up"'
holds 'near(left + right, letter_width_mm) && near(top + bottom, 279.4)'
example "Example: column {place_column} lies {place_mm} mm from the left edge on the labelled row. On a perfect printer it would be {perfect_mm} mm; at scale {=scale_across} it should be {centre_mm} - {=scale_across} x ({=centre_mm} - {line_mm}) = {expected_mm} mm. The shift is {=place_mm} - {=expected_mm} = {place_shift} mm to the right, close to the {=shift_across} mm that the target gave. Without the scale it would have seemed {unscaled_shift} mm."
expect perfect_mm 'place_column * mm_per_px'
expect line_mm 'place_column * mm_per_px'
expect centre_mm 'letter_width_mm / 2'
expect expected_mm 'centre_mm - scale_across * (centre_mm - line_mm)'
expect place_shift 'place_mm - expected_mm'
expect unscaled_shift 'place_mm - place_column * mm_per_px'
holds 'abs(place_shift - shift_across) <= 0.1'
case_done "the examples of the page's place"

# Margins and corners.
example "Example: {margin_left} mm on the left, {margin_top} mm at the top, {margin_right} mm on the right and {margin_bottom} mm at the bottom."
example "in the example column {=place_column} ({=perfect_mm} mm on the page) lies {=place_mm} mm from the left edge, where the margin is {=margin_left} mm."
example "Example: the top-left stroke starts {corner_left} mm from the left edge and {=margin_top} mm from the top."
holds 'corner_left > margin_left'
case_done "the margins and corners examples"

# Both sides of the sheet: the back's lines paired with the front's on
# Letter, the offsets read in three places, and what they tell.
example "Near the centre, the back's column {back_column} lies {offset_across} mm {offset_across_way} of the front's {front_column}. (The back's {near_column} is nearer, {near_mm} mm right of it, and the wrong one.) The back's labelled row lies {offset_down} mm {offset_down_way} the front's."
expect back_column '5100 - front_column'
expect near_column 'back_column - 100'
expect near_mm '100 * mm_per_px - offset_across'
holds 'offset_across_way == "left" && near_mm < offset_across'
example "Top left, at the front's column {left_column} and row {corner_row}: the back's column {left_back_column} lies {left_across} mm left, its row {=corner_row} {left_down} mm below."
example "Top right, at the front's column {right_column} and row {=corner_row}: the back's column {right_back_column} lies {right_across} mm left, its row {=corner_row} {right_down} mm below."
expect left_back_column '5100 - left_column'
expect right_back_column '5100 - right_column'
# The width and the height, from the places' labels, as the text defines
# them: a reader who takes another length (the sheet's top to its centre,
# say) gets another turn.
example "The width, from column {=left_column} to column {=right_column}, is ({=right_column} - {=left_column}) x 0.042333 x {=scale_across} = {corner_distance} mm. The height, from row {=corner_row} down to the labelled row {labelled_row}, is ({=labelled_row} - {=corner_row}) x 0.042333 x {=scale_down} = {height} mm."
expect corner_distance '(right_column - left_column) * mm_per_px * scale_across'
expect labelled_row '3300'
expect height '(labelled_row - corner_row) * mm_per_px * scale_down'
example "The down offsets differ by {=left_down} - {=right_down} = {down_difference} mm over the width: the back's lines are turned 57.3 x {=down_difference} / {=corner_distance} = {turn} degrees {turn_way} against the front's."
expect down_difference 'left_down - right_down'
expect turn '57.3 * abs(down_difference) / corner_distance'
expect turn_way 'left_down > right_down ? "anticlockwise" : "clockwise"'
example "The top corners lie {=left_across} - {=offset_across} = {across_difference} mm further left than the centre, over the height: 57.3 x {=across_difference} / {=height} = {turn_again} degrees, the same turn."
expect across_difference 'left_across - offset_across'
expect turn_again '57.3 * across_difference / height'
holds 'turn_again == turn'
example "Across, the two corners agree, and the mean of their down offsets, ({=left_down} + {=right_down}) / 2 = {=offset_down} mm, is the centre's"
holds 'left_across == right_across'
# Seen through the sheet the back's turn and its shift across change sign.
example "the back is turned {back_skew} degrees {back_skew_way} and lies {back_across} mm {back_across_way} of and {back_down} mm {back_down_way} the centre, as seen on the back. Both sides are turned {=skew_way}, each as seen on its own side, so through the sheet the two turns add up, {=skew} + {=back_skew} = {=turn} degrees"
# Turned the same way on their own sides, the two turns add up through the
# sheet; turned opposite ways, they would not.
holds 'back_skew_way == skew_way'
expect turn 'abs(signed(skew, skew_way, "clockwise") + signed(back_skew, back_skew_way, "clockwise"))'
expect turn_way 'signed(skew, skew_way, "clockwise") + signed(back_skew, back_skew_way, "clockwise") > 0 ? "anticlockwise" : "clockwise"'
example "and the shifts give the centre's offset: -{=back_across} - {=shift_across} = -{=offset_across} mm across, so {=offset_across} mm {=offset_across_way}, and {=back_down} - (-{=shift_down}) = {=offset_down} mm down."
expect offset_across 'abs(-signed(back_across, back_across_way, "right") - signed(shift_across, shift_across_way, "right"))'
expect offset_down 'signed(back_down, back_down_way, "below") - signed(shift_down, shift_down_way, "down")'
holds 'offset_down_way == "below"'
# On a one-sided printer the setting moves both sides alike: by the mean
# of their shifts, which brings the offset across to nothing.
example "With the example's shifts, the front {=shift_across} mm {=shift_across_way} and the back {=back_across} mm {=back_across_way} as seen on the back, move both ({=shift_across} + {=back_across}) / 2 = {mean_shift} mm {mean_way}: the front is left {front_left} mm {front_left_way} and the back {back_left} mm {back_left_way} as seen on the back"
expect mean_shift 'abs(signed(shift_across, shift_across_way, "right") + signed(back_across, back_across_way, "right")) / 2'
# The move goes the other way from the mean shift.
expect mean_way 'signed(shift_across, shift_across_way, "right") + signed(back_across, back_across_way, "right") > 0 ? "left" : "right"'
expect front_left 'abs(signed(shift_across, shift_across_way, "right") - signed(mean_shift, mean_way, "left"))'
expect front_left_way 'signed(shift_across, shift_across_way, "right") > signed(mean_shift, mean_way, "left") ? "right" : "left"'
expect back_left 'abs(signed(back_across, back_across_way, "right") - signed(mean_shift, mean_way, "left"))'
expect back_left_way 'signed(back_across, back_across_way, "right") > signed(mean_shift, mean_way, "left") ? "right" : "left"'
# Through the sheet the two then lie on each other: the offset across is 0.
holds 'near(-signed(back_left, back_left_way, "right") - signed(front_left, front_left_way, "right"), 0)'
case_done "the two-sided example"

# Putting the sheet back: a back put in with the other edge first is the
# page turned half round, so its labelled row, pixel row R, falls on the
# front's row H - 1 - R: on Letter a pixel from the front's own (as the
# mirror puts the columns, too little to read), on A4 lower.
example "| Letter | {letter_width} x {letter_height} | 0 to 5000 | 0 to 6500 | {letter_row} | 2500 |"
example "| A4 | {a_four_width} x {a_four_height} | 0 to 4900 | 0 to 7000 | {a_four_row} | 2400 |"
example "On a perfect printer, on Letter, that line lies on the front's labelled row, so the back's labels sit on its other side; on A4 it lies {a_four_turned_row} pixels"
holds 'abs((letter_height - 1 - letter_row) - letter_row) <= 1'
expect a_four_turned_row '(a_four_height - 1 - a_four_row) - a_four_row'
case_done "a back put in with the other edge first"

# The record holds the examples' figures.
example "| Spans measured | across {=across_from} to {=across_to}, down {=down_from} to {=down_to} |"
example "| Scale across, down | {=scale_across}, {=scale_down} |"
example "| Correction across, down | {=correction_across_pct} %, {=correction_down_pct} % |"
example "| One factor | {=mean} %, not enough ({=apart} apart) |"
example "| Skew | {=skew} degrees {=skew_way} |"
example "| Shift across, down | {record_across} mm {=shift_across_way}, {record_down} mm {=shift_down_way} |"
expect record_across 'shift_across'
expect record_down 'shift_down'
example "| Margins left, top, right, bottom | {=margin_left}, {=margin_top}, {=margin_right}, {=margin_bottom} mm |"
example "| Corners (pattern 3) | top-left stroke cut {=margin_top} mm from the top |"
example "| Front to back | centre {=offset_across} mm {=offset_across_way}, {=offset_down} mm down;<br>back turned {=turn} degrees {=turn_way}<br>against the front; scales alike |"
case_done "the record"

# The checks, all in one run, and each case with its faults.
# A run that fails fails the first case, and so the script, with its
# message.
if ! found=$(awk "$prelude$inches"'BEGIN {'"$checks"'
    }' 2>&1); then
    fail "the checks could not be worked: $found"
fi
while IFS=$'\t' read -r at what; do
    [ -z "$at" ] || faults+=("$at"$'\t'"$what")
done <<<"$found"
for ((at = 0; at < ${#case_names[@]}; at++)); do
    for entry in "${faults[@]}"; do
        [ "${entry%%$'\t'*}" != "$at" ] || fail "${entry#*$'\t'}"
    done
    end_case "${case_names[at]}"
done
finish "worked examples"
