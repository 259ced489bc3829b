#!/usr/bin/env bash
# Runs the command that makes a release (commands_for release,
# doc_commands.sh: packaging/release.sh OUTDIR) exactly as written, twice,
# in two clones of the source in different folders, one after the other,
# under umask 022 and 002, and checks what it made:
#   - each OUTDIR holds the .deb, the Windows zip and SHA256SUMS, which
#     sha256sum -c passes there, and the two runs' files are byte for byte
#     the same;
#   - the package's files carry NEWS.md's date, or SOURCE_DATE_EPOCH's when
#     it is set;
#   - the zip holds the expected files, its texts with CR LF line ends;
#     under Wine, cmd /c "gridleaf.exe ... > page.pbm" writes the native
#     program's six pages, a bad pattern ends with status 1 and its message,
#     and the commands of its README.txt do what they say; gridleaf.exe
#     imports only Windows' own DLLs; each PDF is one page of exactly its
#     paper's size, asks for printing at actual size, and rendered back at
#     600 dpi (pdftocairo -mono) is the page, pixel for pixel.
# CI runs it (.ci/run); it takes two release builds, too long for the
# developers' suite.  With RELEASE_SUMS set, the first run's SHA256SUMS is
# copied there, for the fresh-root stage to compare its own release with.
# Usage: documented_release.sh NATIVE_GRIDLEAF GRID_SCALE SOURCE_DIR
set -euo pipefail
native=$(realpath "$1")
grid_scale=$(realpath "$2")
source=$(realpath "$3")
tests=$(cd "$(dirname "$0")" && pwd)
export GRIDLEAF_MOST_FILE_KIB=${GRIDLEAF_MOST_FILE_KIB:-16384}

# shellcheck source=cases.sh
source "$tests/cases.sh"
# shellcheck source=doc_commands.sh
source "$tests/doc_commands.sh"
# shellcheck source=check_pdf.sh
source "$tests/check_pdf.sh"

need git git; need cmake cmake; need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev; need img2pdf img2pdf; need groff groff-base
need strip-nondeterminism strip-nondeterminism; need wine wine; need objdump binutils; need unzip unzip
need pdfinfo poppler-utils; need pdftocairo poppler-utils
skip_without_needed

scratch=$(mktemp -d /tmp/gridleaf-release.XXXXXX)
cleanup() {
    [ ! -d "$scratch/wineprefix" ] || WINEPREFIX=$scratch/wineprefix wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
unset SOURCE_DATE_EPOCH

mapfile -t commands < <(commands_for release "$source")
[ "${#commands[@]}" -gt 0 ] || { fail "no release command found in the documents"; end_case; finish release; }

# The files a run leaves in OUTDIR, one a line.
release_files() {  # release_files DIR
    (cd "$1" && find . -type f | sed 's|^\./||' | sort)
}

# Runs the release COMMAND in a clone at CLONE under UMASK, into the OUTDIR
# it names, which is echoed.
release_in() {  # release_in CLONE UMASK COMMAND
    local clone=$1 mask=$2 command=$3 out status=0
    mkdir -p "$(dirname "$clone")"
    git clone --quiet "$source" "$clone"
    (cd "$clone" && umask "$mask" && bash -c "$command") </dev/null >"$clone.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { fail "'$command' in $clone under umask $mask: exit status $status: $(tail -5 "$clone.log")"; return 1; }
    out=$(cd "$clone" && realpath -m "${command#packaging/release.sh }")
    [ -d "$out" ] || { fail "'$command' in $clone made no $out"; return 1; }
    echo "$out"
}

for command in "${commands[@]}"; do
    case $command in
    "packaging/release.sh "*) ;;
    *) fail "no check for the release command '$command'"; end_case; continue ;;
    esac
    # --- two runs, the same bytes --------------------------------------------
    first=$(release_in "$scratch/a/gridleaf" 022 "$command") || { end_case; continue; }
    second=$(release_in "$scratch/b/other/place/gridleaf" 002 "$command") || { end_case; continue; }
    files=$(release_files "$first")
    for pattern in '^SHA256SUMS$' '^gridleaf_.*_amd64\.deb$' '^gridleaf-.*-win64\.zip$'; do
        [ "$(grep -c "$pattern" <<<"$files")" -eq 1 ] || fail "'$command' made no single file like $pattern: $files"
    done
    [ "$(wc -l <<<"$files")" -eq 3 ] || fail "'$command' made more than the three files: $files"
    for out in "$first" "$second"; do
        (cd "$out" && sha256sum --quiet -c SHA256SUMS) >"$scratch/sums" 2>&1 ||
            fail "sha256sum -c SHA256SUMS fails in $out: $(cat "$scratch/sums")"
    done
    [ "$(release_files "$second")" = "$files" ] || fail "the second run made other files: $(release_files "$second")"
    while read -r file; do
        cmp -s "$first/$file" "$second/$file" || fail "$file differs between the two runs"
    done <<<"$files"
    cmp -s "$scratch/a/gridleaf/build-release/windows/driver/gridleaf.exe" \
        "$scratch/b/other/place/gridleaf/build-release/windows/driver/gridleaf.exe" ||
        fail "gridleaf.exe differs between the two runs"
    echo "the two runs' files:"
    cat "$first/SHA256SUMS"
    [ -z "${RELEASE_SUMS:-}" ] || cp "$first/SHA256SUMS" "$RELEASE_SUMS"
    end_case "'$command' twice, under umask 022 and 002, in two folders: the same bytes"

    # --- the time the package's files carry ------------------------------------
    deb=$(ls "$first"/gridleaf_*_amd64.deb)
    newest=$(sed -n 's/^## [^ ]* (\(.*\))$/\1/p' "$source/NEWS.md" | head -n 1)
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -t -v --full-time | awk '{ print $4 }' | sort -u)" = "$newest" ] ||
        fail "the package's files do not carry NEWS.md's date, $newest"
    (cd "$scratch/a/gridleaf/build-release/deb" && SOURCE_DATE_EPOCH=1700000000 cpack -G DEB) >"$scratch/cpack" 2>&1 ||
        fail "cpack with SOURCE_DATE_EPOCH set: $(tail -3 "$scratch/cpack")"
    [ "$(dpkg-deb --fsys-tarfile "$scratch"/a/gridleaf/build-release/deb/gridleaf_*_amd64.deb |
        tar -t -v --full-time | awk '{ print $4 }' | sort -u)" = 2023-11-14 ] ||
        fail "cpack does not honour SOURCE_DATE_EPOCH"
    end_case "the package's files carry NEWS.md's date, $newest, or SOURCE_DATE_EPOCH's"

    # --- what the zip holds ------------------------------------------------------
    zip=$(ls "$first"/gridleaf-*-win64.zip)
    unzip -q "$zip" -d "$scratch/zip"
    folder=$scratch/zip/$(basename "$zip" .zip)
    expected="LICENSE.txt README.txt a4-1-grid.pdf a4-2-centre-line.pdf a4-3-corner-diagonals.pdf gridleaf.exe
gridleaf.txt letter-1-grid.pdf letter-2-centre-line.pdf letter-3-corner-diagonals.pdf measuring.txt"
    [ "$(release_files "$scratch/zip" | tr '\n' ' ')" = "$(for f in $expected; do echo "$(basename "$zip" .zip)/$f"; done | tr '\n' ' ')" ] ||
        fail "the zip holds $(release_files "$scratch/zip" | tr '\n' ' '), not $expected"
    for text in LICENSE.txt README.txt gridleaf.txt measuring.txt; do
        [ -s "$folder/$text" ] && [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ] ||
            fail "$text is empty or has lines without CR LF"
    done
    end_case "the zip's files, its texts with CR LF"

    dlls=$(objdump -p "$folder/gridleaf.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    [ "$dlls" = "kernel32.dll msvcrt.dll " ] || fail "gridleaf.exe imports $dlls, not only kernel32.dll and msvcrt.dll"
    end_case "gridleaf.exe imports only Windows' own DLLs: $dlls"

    # --- gridleaf.exe under Wine's cmd -------------------------------------------
    export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine wineboot -i >/dev/null 2>&1 || true
    bound_runs
    wine_cmd() {  # wine_cmd COMMAND: in the zip's folder, as cmd.exe runs it
        (cd "$folder" && wine cmd /c "$1") </dev/null >"$scratch/out" 2>"$scratch/err"
    }
    for args in "" "2" "3" "-a4" "-a4 2" "-a4 3"; do
        rm -f "$folder/page.pbm"
        wine_cmd "gridleaf.exe $args > page.pbm" || fail "'gridleaf.exe $args > page.pbm': exit status $?"
        # shellcheck disable=SC2086 # the arguments are words on purpose
        cmp -s "$folder/page.pbm" <("$native" $args) || fail "'gridleaf.exe $args > page.pbm' is not the native page"
    done
    status=0
    wine_cmd "gridleaf.exe 9 > bad.pbm" || status=$?
    [ "$status" -eq 1 ] && [ ! -s "$folder/bad.pbm" ] && grep -q ': unknown test pattern (9)' "$scratch/err" ||
        fail "'gridleaf.exe 9 > bad.pbm': status $status, '$(cat "$scratch/err")'"
    end_case "gridleaf.exe under wine cmd: the six pages, and status 1 for pattern 9"

    # README.txt's commands: its lines indented by four spaces.
    while IFS= read -r line; do
        line=${line%$'\r'}
        case $line in
        "    gridleaf.exe "*)
            command=${line#    }
            page=${command##*> }
            args=$(sed -n 's/^gridleaf\.exe\(.*\) > .*/\1/p' <<<"$command")
            wine_cmd "$command" || fail "README.txt's '$command': exit status $?"
            # shellcheck disable=SC2086 # the arguments are words on purpose
            cmp -s "$folder/$page" <("$native" $args) || fail "README.txt's '$command' did not write the page"
            ;;
        "    img2pdf "*)
            command=${line#    }
            (cd "$folder" && bash -c "$command") >"$scratch/out" 2>&1 || fail "README.txt's '$command': $(tail -3 "$scratch/out")"
            check_pdf "README.txt's '$command'" "$folder/page.pdf" Letter "$folder/page.pbm"
            ;;
        "    "[!\ ]*) fail "README.txt shows '${line#    }', which this test does not run" ;;
        esac
    done <"$folder/README.txt"
    end_case "README.txt's commands"

    # --- the PDFs ----------------------------------------------------------------
    for name in $expected; do
        [[ $name == *.pdf ]] || continue
        pdf=$folder/$name
        name=${name%.pdf}  # PAPER-PATTERN-NAME
        pattern=$(cut -d- -f2 <<<"$name")
        paper=Letter size="612 x 792 pts" option=
        if [[ $name == a4-* ]]; then
            paper=A4 size="595.276 x 841.89 pts" option=-a4
        fi
        # shellcheck disable=SC2086 # no option is no word
        "$native" $option "$pattern" >"$scratch/reference.pbm"
        pdfinfo "$pdf" >"$scratch/pdfinfo"
        grep -q "^Page size: *$size" "$scratch/pdfinfo" || fail "$name.pdf: $(grep '^Page size' "$scratch/pdfinfo"), not $size"
        grep -qa '/ViewerPreferences << /PrintScaling /None >>' "$pdf" || fail "$name.pdf asks for no printing at actual size"
        check_pdf "$name.pdf" "$pdf" "$paper" "$scratch/reference.pbm" >"$scratch/checked"
        cat "$scratch/checked"
        grep -q 'the same pixels as the page' "$scratch/checked" || fail "$name.pdf does not render back to the page's pixels"
    done
    end_case "the six PDFs: their paper, actual size, the page's pixels"
done

finish release
