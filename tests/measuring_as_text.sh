#!/usr/bin/env bash
# The measuring guide as the release's zips hold it, measuring.txt, made by
# packaging/markdown_to_text.py from docs/measuring.md: it must convert, and
# be plain text that names no file the zips lack (zip_texts.sh), so that an
# edit of the guide that the zips cannot take fails here, not in a release.
# Usage: measuring_as_text.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
tests=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cases.sh
source "$tests/cases.sh"
# shellcheck source=zip_texts.sh
source "$tests/zip_texts.sh"
need python3 python3
skip_without_needed

scratch=$(mktemp -d /tmp/gridleaf-measuring-text.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The files beside it in a zip, by name.
for file in $zip_pdfs; do
    : >"$scratch/$file"
done
printf 'The README.\r\n' >"$scratch/README.txt"
if python3 "$source/packaging/markdown_to_text.py" "$source/docs/measuring.md" "$scratch/measuring.lf" 2>"$scratch/err"; then
    sed 's/$/\r/' "$scratch/measuring.lf" >"$scratch/measuring.txt"
    check_texts "$scratch"
else
    fail "markdown_to_text.py: $(cat "$scratch/err")"
fi
end_case "docs/measuring.md as the zips' measuring.txt"
finish "measuring guide as text"
