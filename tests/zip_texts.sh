# What the release's zips hold, sourced by the tests that check them.

# The PDFs, in both zips.
zip_pdfs="a4-1-grid-two-sided.pdf a4-1-grid.pdf a4-2-centre-line.pdf a4-3-corner-diagonals.pdf
letter-1-grid-two-sided.pdf letter-1-grid.pdf letter-2-centre-line.pdf letter-3-corner-diagonals.pdf"

# The zips' texts are read in Notepad and TextEdit: Windows' line ends, no
# overstrikes, no Markdown, no line too long for a window, and no document
# named that the zip lacks (a file that one of the text's own commands
# writes may be named, and a path into the source).
check_texts() {  # check_texts FOLDER
    local folder=$1 text name plain long marks
    for text in "$folder"/*.txt; do
        name=$(basename "$text")
        plain=$(tr -d '\r' <"$text")
        [ -s "$text" ] && [ "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")" ] ||
            fail "$name is empty or has lines without CR LF"
        ! grep -q $'\b' "$text" || fail "$name has backspaces: $(grep -m 3 $'\b' "$text" | cat -A)"
        long=$(awk 'length > 100 { print FNR ": " $0 }' <<<"$plain" | head -3)
        [ -z "$long" ] || fail "$name has lines of more than 100 characters: $long"
        marks=$(grep -nE '\*\*|`|\]\(|<br>|<!--|^#|^ *\|.*\|$' <<<"$plain" | head -3 || true)
        [ -z "$marks" ] || fail "$name has Markdown: $marks"
        # A path (docs/measuring.md) says that it is in the source.
        for named in $(grep -oE '(^|[^/A-Za-z0-9_.-])[A-Za-z0-9_.-]+\.(txt|md|pdf|html)\b' <<<"$plain" |
            sed 's/^[^A-Za-z0-9_.-]//' | sort -u); do
            [ -e "$folder/$named" ] || grep -qE "(-o|>) $named\b" <<<"$plain" ||
                fail "$name names $named, which the zip lacks"
        done
    done
}

# gridleaf.exe's version information, which Windows shows under its
# Properties, Details, names the release: its version, and the copyright
# line of the source's LICENSE.
check_exe_version() {  # check_exe_version EXE VERSION SOURCE_DIR
    local exe=$1 version=$2 source=$3 shown expected
    shown=$(python3 "$(dirname "${BASH_SOURCE[0]}")/exe_version.py" "$exe" 2>&1) ||
        { fail "no version information in $exe: $shown"; return; }
    expected="fixed FileVersion=$version.0
fixed ProductVersion=$version.0
ProductName=gridleaf
ProductVersion=$version
FileVersion=$version
LegalCopyright=$(grep -m 1 '^Copyright ' "$source/LICENSE")
OriginalFilename=gridleaf.exe"
    [ "$(grep -v '^FileDescription=' <<<"$shown")" = "$expected" ] ||
        fail "$exe's version information: $(tr '\n' ';' <<<"$shown"), not $(tr '\n' ';' <<<"$expected")"
    grep -q '^FileDescription=gridleaf: .' <<<"$shown" || fail "$exe describes itself as '$(grep FileDescription <<<"$shown")'"
}
