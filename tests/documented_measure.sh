#!/usr/bin/env bash
# Runs the commands of gridleaf-measure's manual page, exactly as written and
# in order, on scans that the scan simulator makes under the names they use,
# and checks what each gave: a report, or a JSON object in the file named,
# and a PNG where it asks for a picture.
# Usage: documented_measure.sh measure=GRIDLEAF_MEASURE simulator=SIMULATE_SCAN SOURCE_DIR [KEPT_DIR]
# (each program's path empty where it is not built).  The scans are kept in
# KEPT_DIR, where given, under the SHA-256 of the simulator's bytes and of
# their options: a later run takes them from there, as the same simulator
# with the same options makes the same bytes.
set -euo pipefail
measure=${1#measure=}
simulator=${2#simulator=}
source=$(realpath "$3")
kept=${4:-}

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
# shellcheck source=doc_commands.sh
source "$(dirname "$0")/doc_commands.sh"

if [ -z "$measure" ] || [ -z "$simulator" ]; then
    echo "SKIP: needs gridleaf-measure and the scan simulator, which are built with the scans and survey libraries"
    exit "${GRIDLEAF_SKIPPED:-77}"
fi

scratch=$(mktemp -d /tmp/gridleaf-measure-commands.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/run"
# gridleaf-measure by name, under the suite's bounds.
printf '#!/bin/sh\nulimit -f %s && ulimit -t %s && exec %q "$@"\n' \
    "$most_file_kib" "$most_cpu_seconds" "$measure" >"$scratch/bin/gridleaf-measure"
chmod +x "$scratch/bin/gridleaf-measure"

# The scans the examples name: a Letter sheet under a dark backing on a
# 216 mm glass, which cuts off its right edge, as PNG (at 300 dpi, which
# the survey reads in half the time) and as PNM at 600 dpi, which states no
# resolution; and the same sheet turned end for end, which shows that edge
# and cuts off the left.  Both sides of a sheet whose front's top right
# corner is snipped: front.png and back.png on a glass that takes the whole
# sheet, the back flipped on the long edge and lying on its side; on the
# 216 mm glass each side again turned end for end; and the two sides of a
# sheet without a snip; all at 200 dpi, the least the survey takes, for
# the time the eight surveys take.
simulator_sum=$(sha256sum <"$simulator" | cut -c1-64)
[ -z "$kept" ] || mkdir -p "$kept"
# The key of a scan's options: made by this simulator's bytes, they make
# the same scan.
key_of() {  # key_of OPTIONS
    printf '%s %s\n' "$simulator_sum" "$1" | sha256sum | cut -c1-64
}
# Makes one scan, or takes it as kept, and its truth beside it; where that
# fails, the reason goes to failed-SCAN.
make_scan() {  # make_scan SCAN OPTIONS
    local key
    key=$(key_of "$2")
    if [ -n "$kept" ] && [ -s "$kept/$key-$1" ] && [ -s "$kept/$key-$1.json" ]; then
        cp "$kept/$key-$1" "$scratch/run/$1" && cp "$kept/$key-$1.json" "$scratch/truth-$1.json" ||
            echo "the kept $1 could not be copied" >"$scratch/failed-$1"
        return 0
    fi
    # shellcheck disable=SC2086
    if ! "$simulator" $2 "$scratch/run/$1" >"$scratch/truth-$1.json" 2>"$scratch/err-$1"; then
        echo "the simulator could not make $1: $(cat "$scratch/err-$1")" >"$scratch/failed-$1"
        return 0
    fi
    # Kept whole or not at all, should the run be cut short; a scan that
    # cannot be kept is made again next time.
    [ -z "$kept" ] ||
        { cp "$scratch/run/$1" "$kept/.$key-$1" && cp "$scratch/truth-$1.json" "$kept/.$key-$1.json" &&
            mv "$kept/.$key-$1.json" "$kept/$key-$1.json" && mv "$kept/.$key-$1" "$kept/$key-$1"; } ||
        rm -f "$kept/.$key-$1" "$kept/.$key-$1.json"
}
mapfile -t scans <<'SCANS'
scan.png --dpi 300
turned.png --dpi 300 --way-up 180 --turn -0.2
scan.pgm
front.png --dpi 200 --snip 10 --glass 230,300
back.png --dpi 200 --snip 10 --glass 300,230 --side back --way-up 90
front-turned.png --dpi 200 --snip 10 --way-up 180 --turn -0.2
back-turned.png --dpi 200 --snip 10 --side back --way-up 180 --turn 0.4
plain-front.png --dpi 200 --glass 230,300
plain-back.png --dpi 200 --glass 230,300 --side back --way-up 270
SCANS
# Two at a time, one on each processor, before the runs' bounds (the
# 600 dpi PNM is larger than a run may write).
for worker in 0 1; do
    (
        for ((i = worker; i < ${#scans[@]}; i += 2)); do
            read -r scan options <<<"${scans[i]}"
            make_scan "$scan" "$options"
        done
    ) &
done
wait
used_keys=" "
for line in "${scans[@]}"; do
    read -r scan options <<<"$line"
    [ ! -e "$scratch/failed-$scan" ] || fail "$(cat "$scratch/failed-$scan")"
    used_keys+="$(key_of "$options") "
done
# What another simulator, or other options, made is of no more use.
if [ -n "$kept" ]; then
    for file in "$kept"/* "$kept"/.[!.]*; do
        [ -e "$file" ] || continue
        name=${file##*/}
        name=${name#.}
        [[ $used_keys == *" ${name:0:64} "* ]] || rm -f "$file"
    done
fi
bound_runs

# The report of each command run that gave one and wrote nothing else: a
# command shown again, or run again without its picture, gives the same.
declare -A report_of=()
n=0
while IFS= read -r command; do
    n=$((n + 1))
    status=0
    # A report that a document shows again is the one its first showing
    # gave: the same command on the same scans, which nothing writes to.
    if [ -n "${report_of[$command]:-}" ] && [[ $command != *--picture* ]]; then
        cp "${report_of[$command]}" "$scratch/out"
        : >"$scratch/err"
    else
        (cd "$scratch/run" && PATH=$scratch/bin:$PATH bash -c "$command") </dev/null >"$scratch/out" 2>"$scratch/err" ||
            status=$?
    fi
    if [ "$status" -ne 0 ]; then
        fail "'$command': exit status $status: $(cat "$scratch/err")"
    elif [[ $command == *"> "* ]]; then
        written=$scratch/run/${command##*> }
        [ -s "$written" ] || fail "'$command' wrote nothing to ${command##*> }"
        grep -q '^  "paper": "letter",$' "$written" || fail "'$command': no Letter paper in: $(head -c 300 "$written")"
        grep -q '^  "front": {$' "$written" || fail "'$command': no front figures in: $(head -c 300 "$written")"
    else
        head -1 "$scratch/out" | grep -q '^Paper  *Letter$' || fail "'$command': no report: $(head -3 "$scratch/out")"
        grep -q '^Scale  *across [0-9.]* +/- ' "$scratch/out" || fail "'$command': no scale: $(cat "$scratch/out")"
        # Ruler readings give the scanner's scales, and the option that
        # gives them next time; that option takes them as given.
        if [[ $command == *--ruler-across* ]]; then
            grep -q '^ *--scanner-scale [0-9.]*,[0-9.]*$' "$scratch/out" ||
                fail "'$command': no scanner's scales: $(cat "$scratch/out")"
        elif [[ $command == *--scanner-scale* ]]; then
            grep -q '^Scanner  *across [0-9.]*, down [0-9.]*, as given' "$scratch/out" ||
                fail "'$command': not the scanner's scales given: $(cat "$scratch/out")"
        fi
        [ ! -s "$scratch/err" ] || fail "'$command' wrote on standard error: $(cat "$scratch/err")"
        # Both sides: the back's own figures, and, where the snip shows,
        # the two sides against each other.
        if [[ $command == *back* ]]; then
            grep -q '^Back  *the back.s own figures' "$scratch/out" || fail "'$command': no back: $(cat "$scratch/out")"
            if [[ $command == *--back* ]]; then
                grep -q '^Way round   not known: .*snip the front.s top right corner' "$scratch/out" ||
                    fail "'$command': no reason for the snip: $(cat "$scratch/out")"
            else
                grep -q '^Way round   the back stands the right way up' "$scratch/out" ||
                    fail "'$command': no way round: $(cat "$scratch/out")"
                grep -q '^Offset      at the centre [0-9.]* mm left' "$scratch/out" ||
                    fail "'$command': no offset: $(cat "$scratch/out")"
            fi
        fi
    fi
    if [ "$status" -eq 0 ] && [[ $command != *"> "* ]] && [ ! -s "$scratch/err" ]; then
        cp "$scratch/out" "$scratch/report-$n"
        report_of[$command]=$scratch/report-$n
    fi
    # A picture asked for is a PNG, and the report is the one without it:
    # that command's, where it ran before.
    if [ "$status" -eq 0 ] && [[ $command =~ --picture\ ([^ ]+)\  ]]; then
        picture=${BASH_REMATCH[1]}
        signature=$(head -c 8 "$scratch/run/$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')
        [ "$signature" = 89504e470d0a1a0a ] || fail "'$command' wrote no PNG picture to $picture"
        without=${command/--picture $picture /}
        if [ -n "${report_of[$without]:-}" ]; then
            cp "${report_of[$without]}" "$scratch/without"
        else
            (cd "$scratch/run" && PATH=$scratch/bin:$PATH bash -c "$without") </dev/null >"$scratch/without" 2>&1 ||
                fail "'$without': exit status $?: $(cat "$scratch/without")"
        fi
        cmp -s "$scratch/out" "$scratch/without" || fail "'$command' and '$without' give different reports"
    fi
    end_case "$command"
done < <(commands_for measure "$source")
[ "$n" -gt 0 ] || fail "gridleaf-measure's manual page shows no command"
finish "gridleaf-measure's documented commands"
