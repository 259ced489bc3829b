#!/usr/bin/env bash
# Makes the README's pictures from gridleaf's own output, with ImageMagick:
#   pattern-N.png  a whole Letter page of each pattern, 400 pixels wide
#   centre.png     the middle of pattern 1 at full size, one pixel a pixel
# Usage: docs/make-pictures.sh [GRIDLEAF]  (default: builds it into build/)
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$docs")
gridleaf=${1:-}
if [ -z "$gridleaf" ]; then
    cmake -S "$source_dir" -B "$source_dir/build" >/dev/null
    cmake --build "$source_dir/build" -j2 --target gridleaf >/dev/null
    gridleaf=$source_dir/build/driver/gridleaf
fi
command -v convert >/dev/null || { echo "make-pictures.sh: needs ImageMagick (apt-get install imagemagick)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# -strip keeps dates out of the files, so that unchanged pages give
# unchanged pictures.
for pattern in 1 2 3; do
    "$gridleaf" "$pattern" >"$work/page.pbm"
    widen=()
    # Single-pixel strokes would fade to nothing at 1/12.75 scale; widen
    # them first.  The grid's own density keeps it visible as it is.
    [ "$pattern" = 1 ] || widen=(-morphology Erode Square:6)
    convert "$work/page.pbm" "${widen[@]}" -filter Box -resize 400x -normalize \
        -bordercolor '#999999' -border 1 -colors 16 -strip "png:$docs/pattern-$pattern.png"
done

# Letter's centre is (2550, 3300): 500 x 400 pixels around it show the
# target, the labels running under it and the dotted grid lines.
"$gridleaf" 1 >"$work/page.pbm"
convert "$work/page.pbm" -crop 500x400+2300+3100 +repage -bordercolor '#999999' -border 1 \
    -strip "png:$docs/centre.png"

ls -l "$docs"/*.png
