#!/usr/bin/env bash
# Times the routes from gridleaf to a Letter PDF that docs/printing.md shows
# (its indented commands that start with "gridleaf |" and write letter.pdf),
# each once a
# round with the order turning, and prints for each route the median wall
# time with its quartiles, the median over the rounds of its time over the
# first route's, and its peak memory: the largest process of the pipeline,
# as /usr/bin/time reports it.  The gridleaf on the PATH is the one timed.
#   bench/printing_routes.sh [ROUNDS]
# ROUNDS is 41 unless given, here or in the environment as
# PRINTING_ROUTES_ROUNDS (as the tests do, to run the documented command as
# written with one round).
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-${PRINTING_ROUTES_ROUNDS:-41}}

for tool in gridleaf /usr/bin/time img2pdf gm convert; do
    command -v "$tool" >/dev/null || { echo "printing_routes.sh: needs $tool" >&2; exit 2; }
done
mapfile -t routes < <(grep -E '^    gridleaf \| .* letter\.pdf$' "$source_dir/docs/printing.md" | sed 's/^    //')
[ "${#routes[@]}" -gt 0 ] || { echo "printing_routes.sh: no route in docs/printing.md" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count=${#routes[@]}
for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < count; k++)); do
        i=$(((round + k) % count))
        (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" bash -c "${routes[i]}" >/dev/null 2>"$work/err") ||
            { echo "printing_routes.sh: '${routes[i]}' failed: $(tail -3 "$work/err")" >&2; exit 1; }
        read -r seconds kib <"$work/time"
        echo "$round $seconds $kib" >>"$work/route-$i"
    done
done

quartiles() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 3) / 4)], v[int((NR + 1) / 2)], v[int((3 * NR + 1) / 4)] }'; }
echo "Letter page, $rounds rounds: median seconds (quartiles), median time over the first route's, peak MiB"
for ((i = 0; i < count; i++)); do
    read -r low median high < <(cut -d' ' -f2 "$work/route-$i" | quartiles)
    ratio=$(paste -d' ' "$work/route-$i" "$work/route-0" | awk '{ print $2 / $5 }' | quartiles | cut -d' ' -f2)
    peak=$(cut -d' ' -f3 "$work/route-$i" | sort -g | tail -1)
    printf '  %-90s %5.2f (%.2f-%.2f)  %5.2f  %4.0f\n' "${routes[i]}" "$median" "$low" "$high" "$ratio" "$((peak / 1024))"
done
