#!/usr/bin/env bash
# The documents that the release's zips hold as text, made by
# packaging/markdown_to_text.py: docs/measuring.md as measuring.txt, and
# docs/actual-size.md as the section of each README.txt on printing at
# actual size.  Each must convert, and be plain text that names no file the
# zips lack (zip_texts.sh), so that an edit that the zips cannot take fails
# here, not in a release.
# Usage: markdown_as_text.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
tests=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cases.sh
source "$tests/cases.sh"
# shellcheck source=zip_texts.sh
source "$tests/zip_texts.sh"
need python3 python3
skip_without_needed

scratch=$(mktemp -d /tmp/gridleaf-markdown-text.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# Each document: its text's name in the zips, and the converter's options.
while read -r document text options; do
    folder=$scratch/$text
    mkdir -p "$folder"
    # The files beside it in a zip, by name.
    for file in $zip_pdfs README.txt measuring.txt; do
        printf 'A file of the zip.\r\n' >"$folder/$file"
    done
    # shellcheck disable=SC2086 # no option is no word
    if python3 "$source/packaging/markdown_to_text.py" $options "$source/$document" "$scratch/$text.lf" 2>"$scratch/err"; then
        sed 's/$/\r/' "$scratch/$text.lf" >"$folder/$text"
        check_texts "$folder"
    else
        fail "markdown_to_text.py $options $document: $(cat "$scratch/err")"
    fi
    end_case "$document as the zips' $text"
done <<'TABLE'
docs/measuring.md measuring.txt
docs/actual-size.md README.txt --section
TABLE
finish "documents as text"
