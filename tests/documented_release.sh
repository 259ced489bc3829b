#!/usr/bin/env bash
# Runs the command that makes a release (commands_for release,
# doc_commands.sh: packaging/release.sh OUTDIR) exactly as written, twice,
# in two clones of the source in different folders, one after the other,
# under umask 022 and 002, and checks what it made:
#   - each OUTDIR holds the .deb, the Windows zip, the pages zip, the source
#     tarball and SHA256SUMS, which sha256sum -c passes there, and the two
#     runs' files are byte for byte the same;
#   - the package's files carry NEWS.md's date, or SOURCE_DATE_EPOCH's when
#     it is set, and it asks for no newer C library than Debian 12's;
#   - the tarball holds the files git tracks, in one folder, with the
#     commit's time and root as their owner, gzipped with no name or time;
#   - each zip holds its expected files in one folder; its texts have CR LF
#     line ends, no backspaces and no Markdown, lines of 100 characters at
#     most, and name no document it lacks; each README.txt holds
#     docs/actual-size.md as text, and the Windows one opens cmd before it
#     uses it; the Windows manual, gridleaf.txt, names nothing of Unix's;
#     under Wine, cmd /c "gridleaf.exe ... > page.pbm" writes the native
#     program's six pages, a bad pattern ends with status 1 and its
#     message, and the commands of each README.txt and of gridleaf.txt do
#     what they say (the lp ones through a CUPS server of the test's own);
#     gridleaf.exe imports only Windows' own DLLs and carries the release's
#     version in its version information; each PDF is
#     of exactly its paper's size, PDF 1.6 or later, asks for printing at
#     actual size, and each of its pages rendered back at 600 dpi
#     (pdftocairo -mono) is the page, pixel for pixel: one page, or two for
#     the two sides of a sheet.
# CI runs it (.ci/run); it takes two release builds, too long for the
# developers' suite.  With RELEASE_DIR set, the first run's files are
# copied there: the fresh roots compare their own release with its
# SHA256SUMS and install its package, and CI runs the tarball's suite.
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
# shellcheck source=private_cups.sh
source "$tests/private_cups.sh"
# shellcheck source=zip_texts.sh
source "$tests/zip_texts.sh"

need git git; need cmake cmake; need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev; need img2pdf img2pdf
need strip-nondeterminism strip-nondeterminism; need wine wine; need objdump binutils; need unzip unzip
need pdfinfo poppler-utils; need pdftocairo poppler-utils; need shasum perl; need python3 python3
skip_without_needed

scratch=$(mktemp -d /tmp/gridleaf-release.XXXXXX)
chmod 755 "$scratch"  # for the print filters, which run as lp
cleanup() {
    [ ! -d "$scratch/wineprefix" ] || WINEPREFIX=$scratch/wineprefix wineserver -k 2>/dev/null || true
    stop_private_cups "$scratch/cups" || true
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


# The native page that a PDF of the zips holds: its name is
# PAPER-PATTERN-NAME.pdf.  Sets paper, pages (1, or 2 for two sides) and
# writes the page to $scratch/reference.pbm.
page_of_pdf() {  # page_of_pdf NAME.pdf
    local name=${1%.pdf} pattern option=
    pattern=$(cut -d- -f2 <<<"$name")
    paper=Letter
    if [[ $name == a4-* ]]; then
        paper=A4 option=-a4
    fi
    pages=1
    [[ $name != *-two-sided ]] || pages=2
    # shellcheck disable=SC2086 # no option is no word
    "$native" $option "$pattern" >"$scratch/reference.pbm"
}

# Runs the commands of the text TEXT (README.txt or gridleaf.txt) in
# FOLDER, the zip ZIP's, made in OUTDIR: its lines indented by four spaces.
print_queue=
run_text_commands() {  # run_text_commands FOLDER TEXT ZIP OUTDIR
    local folder=$1 text=$2 zip=$3 out=$4 line command page args file sum status job
    local expected_status message last='' last_status=''
    while IFS= read -r line; do
        line=${line%$'\r'}
        case $line in
        "    gridleaf.exe "*)
            # Its page, status and message are the native program's.
            command=${line#    }
            page=${command##*> }
            args=$(sed -n 's/^gridleaf\.exe\(.*\) > .*/\1/p' <<<"$command")
            expected_status=0
            # shellcheck disable=SC2086 # the arguments are words on purpose
            "$native" $args >"$scratch/expected.pbm" 2>"$scratch/expected.err" || expected_status=$?
            status=0
            wine_cmd "$folder" "$command" || status=$?
            [ "$status" -eq "$expected_status" ] || fail "$text's '$command': exit status $status, not $expected_status"
            cmp -s "$folder/$page" "$scratch/expected.pbm" || fail "$text's '$command' did not write the page"
            message=
            [ ! -s "$scratch/expected.err" ] || message="gridleaf.exe: $(sed 's/^[^:]*: //' "$scratch/expected.err")"
            [ "$(tr -d '\r' <"$scratch/err")" = "$message" ] ||
                fail "$text's '$command' said '$(cat "$scratch/err")', not '$message'"
            last=$command last_status=$expected_status
            ;;
        "    echo %ERRORLEVEL%")
            # In one cmd after the gridleaf.exe line before it, as typed.
            command=${line#    }
            [ -n "$last" ] || { fail "$text's '$command' follows no gridleaf.exe command"; continue; }
            printf '@echo off\r\n%s\r\n%s\r\n' "$last" "$command" >"$folder/errorlevel.cmd"
            wine_cmd "$folder" errorlevel.cmd || true
            rm -f "$folder/errorlevel.cmd"
            [ "$(tr -d '\r' <"$scratch/out")" = "$last_status" ] ||
                fail "$text's '$command' after '$last' printed '$(cat "$scratch/out")', not $last_status"
            ;;
        "    py -m img2pdf "*)
            # Python's launcher, py, stands for the Python that has img2pdf
            # here: the one that runs Debian's img2pdf.
            command=${line#    }
            (cd "$folder" && bash -c "$pdf_python ${command#py }") >"$scratch/out" 2>&1 ||
                fail "$text's '$command': $(tail -3 "$scratch/out")"
            check_pdf "$text's '$command'" "$folder/page.pdf" Letter "$folder/page.pbm"
            ;;
        "    certutil -hashfile "*" SHA256" | "    Get-FileHash "*)
            # Wine's certutil and PowerShell print no sum: what they would
            # print is the zip's sum, which SHA256SUMS must give.
            command=${line#    }
            file=$(awk '{ print ($1 == "certutil") ? $3 : $2 }' <<<"$command")
            [ "$file" = "$zip" ] || fail "$text's '$command' sums $file, not the zip, $zip"
            sum=$(sha256sum "$out/$zip" | cut -d' ' -f1)
            grep -qx "$sum  $zip" "$out/SHA256SUMS" || fail "$text's '$command': SHA256SUMS has no line '$sum  $zip'"
            ;;
        "    shasum -a 256 "*)
            command=${line#    }
            (cd "$out" && bash -c "$command") >"$scratch/out" 2>&1 || fail "$text's '$command': $(cat "$scratch/out")"
            grep -qxF "$(cut -d' ' -f1 "$scratch/out")  ${command##* }" "$out/SHA256SUMS" ||
                fail "$text's '$command' printed '$(cat "$scratch/out")', which SHA256SUMS does not list"
            ;;
        "    sha256sum -c "*)
            command=${line#    }
            (cd "$out" && bash -c "$command") >"$scratch/out" 2>&1 || fail "$text's '$command': $(cat "$scratch/out")"
            grep -qx "$zip: OK" "$scratch/out" || fail "$text's '$command' does not check $zip: $(cat "$scratch/out")"
            ;;
        "    lp "*)
            command=${line#    }
            if [ "$(id -u)" -ne 0 ] || [ ! -f "$ppd" ]; then
                skip "$text's '$command': a private CUPS server needs root, cupsd and cups-filters"
                continue
            fi
            # A queue set to A4 and to fit pages to it, where a page prints
            # at its size only with the command's own options.
            if [ -z "$print_queue" ]; then
                start_private_cups "$scratch/cups" >"$scratch/cups.out" || fail "no print server: $(cat "$scratch/cups.out")"
                lpadmin -p gridleaf-release -E -v "file://$scratch/cups/out/printed.pdf" -P "$ppd" \
                    -o PageSize=A4 -o fit-to-page-default=true -o print-scaling-default=fill 2>/dev/null || true
                print_queue=gridleaf-release
            fi
            rm -f "$scratch/cups/out/printed.pdf"
            status=0
            (cd "$folder" && LPDEST=$print_queue bash -c "$command") </dev/null >"$scratch/out" 2>&1 || status=$?
            job=$(sed -n 's/^request id is \([^ ]*\).*/\1/p' "$scratch/out")
            if [ "$status" -ne 0 ] || ! job_completed "$job"; then
                fail "$text's '$command': status $status, job '$job': $(cat "$scratch/out"); the server's log ends:"
                grep -E '^[EW] ' "$scratch/cups/log/error_log" | tail -10
                continue
            fi
            page_of_pdf "${command##* }"
            check_pdf "$text's '$command'" "$scratch/cups/out/printed.pdf" "$paper" "$scratch/reference.pbm" "$pages"
            ;;
        "    "[!\ ]*) fail "$text shows '${line#    }', which this test does not run" ;;
        esac
    done <"$folder/$text"
}

wine_cmd() {  # wine_cmd FOLDER COMMAND: in FOLDER, as cmd.exe runs it
    (cd "$1" && wine cmd /c "$2") </dev/null >"$scratch/out" 2>"$scratch/err"
}
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
pdf_python=$(sed -n '1s/^#! *\([^ ]*\).*/\1/p' "$(command -v img2pdf)")

for command in "${commands[@]}"; do
    case $command in
    "packaging/release.sh "*) ;;
    *) fail "no check for the release command '$command'"; end_case; continue ;;
    esac
    # --- two runs, the same bytes --------------------------------------------
    first=$(release_in "$scratch/a/gridleaf" 022 "$command") || { end_case; continue; }
    second=$(release_in "$scratch/b/other/place/gridleaf" 002 "$command") || { end_case; continue; }
    version=$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$scratch/a/gridleaf/NEWS.md" | head -n 1)
    files=$(release_files "$first")
    expected=$(printf '%s\n' SHA256SUMS "gridleaf-$version-pages.zip" "gridleaf-$version-win64.zip" \
        "gridleaf-$version.tar.gz" "gridleaf_${version}_amd64.deb" | sort)
    [ "$files" = "$expected" ] || fail "'$command' made $(tr '\n' ' ' <<<"$files"), not $(tr '\n' ' ' <<<"$expected")"
    [ "$(cut -d' ' -f3 "$first/SHA256SUMS" | sort)" = "$(grep -vx SHA256SUMS <<<"$files")" ] ||
        fail "SHA256SUMS does not list every file: $(cat "$first/SHA256SUMS")"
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
    if [ -n "${RELEASE_DIR:-}" ]; then
        mkdir -p "$RELEASE_DIR"
        cp "$first"/* "$RELEASE_DIR/"
    fi
    end_case "'$command' twice, under umask 022 and 002, in two folders: the same bytes"

    # --- the package: its files' time, the C library it needs -----------------
    deb=$first/gridleaf_${version}_amd64.deb
    newest=$(sed -n 's/^## [^ ]* (\(.*\))$/\1/p' "$source/NEWS.md" | head -n 1)
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -t -v --full-time | awk '{ print $4 }' | sort -u)" = "$newest" ] ||
        fail "the package's files do not carry NEWS.md's date, $newest"
    (cd "$scratch/a/gridleaf/build-release/deb" && SOURCE_DATE_EPOCH=1700000000 cpack -G DEB) >"$scratch/cpack" 2>&1 ||
        fail "cpack with SOURCE_DATE_EPOCH set: $(tail -3 "$scratch/cpack")"
    [ "$(dpkg-deb --fsys-tarfile "$scratch"/a/gridleaf/build-release/deb/gridleaf_*_amd64.deb |
        tar -t -v --full-time | awk '{ print $4 }' | sort -u)" = 2023-11-14 ] ||
        fail "cpack does not honour SOURCE_DATE_EPOCH"
    libc=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p')
    [ -n "$libc" ] && dpkg --compare-versions "$libc" le 2.36 ||
        fail "the package needs libc6 '$libc', newer than Debian 12's 2.36: $(dpkg-deb -f "$deb" Depends)"
    end_case "the package's files carry NEWS.md's date, $newest, or SOURCE_DATE_EPOCH's; it needs libc6 $libc"

    # --- the source tarball ------------------------------------------------------
    tarball=$first/gridleaf-$version.tar.gz
    folder=gridleaf-$version
    [ "$(tar -tzf "$tarball" | grep -v '/$')" = "$(git -C "$scratch/a/gridleaf" ls-files | sed "s|^|$folder/|")" ] ||
        fail "the tarball's files are not the files git tracks under $folder/: $(diff <(tar -tzf "$tarball" | grep -v '/$') \
            <(git -C "$scratch/a/gridleaf" ls-files | sed "s|^|$folder/|") | head -5)"
    [ -z "$(tar -tzf "$tarball" | grep -v "^$folder/")" ] || fail "the tarball has files outside $folder/"
    [ "$(tar -tvzf "$tarball" | awk '{ print $2 }' | sort -u)" = root/root ] || fail "the tarball's files are not root's"
    committed=$(TZ=UTC git -C "$scratch/a/gridleaf" log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M:%S')
    [ "$(TZ=UTC tar -tvzf "$tarball" --full-time | awk '{ print $4 " " $5 }' | sort -u)" = "$committed" ] ||
        fail "the tarball's files do not carry the commit's time, $committed"
    # gzip's header: no file name (flag 0x08) and no time.
    read -r flags time <<<"$(od -An -tx1 -j3 -N5 "$tarball" | awk '{ print $1, $2 $3 $4 $5 }')"
    [ $((0x$flags & 0x08)) -eq 0 ] && [ "$time" = 00000000 ] || fail "the tarball's gzip header has a name or time"
    end_case "the source tarball: the files git tracks under $folder/, the commit's time, root's"

    # --- what the zips hold ------------------------------------------------------
    for kind in win64 pages; do
        zip=gridleaf-$version-$kind.zip
        unzip -q "$first/$zip" -d "$scratch/$kind"
        folder=$scratch/$kind/gridleaf-$version-$kind
        expected="LICENSE.txt README.txt $zip_pdfs measuring.txt"
        [ "$kind" = pages ] || expected="$expected gridleaf.exe gridleaf.txt gridleaf-measure.exe gridleaf-measure.txt
            licences/libjpeg.txt licences/libpng.txt licences/tiff.txt licences/zlib.txt"
        expected=$(for f in $expected; do echo "gridleaf-$version-$kind/$f"; done | sort)
        [ "$(release_files "$scratch/$kind")" = "$expected" ] ||
            fail "$zip holds $(release_files "$scratch/$kind" | tr '\n' ' '), not $(tr '\n' ' ' <<<"$expected")"
        check_texts "$folder"
        # How to print at actual size: docs/actual-size.md, whole.
        "$pdf_python" "$scratch/a/gridleaf/packaging/markdown_to_text.py" --section \
            "$scratch/a/gridleaf/docs/actual-size.md" "$scratch/actual-size.txt"
        "$pdf_python" -c 'import sys; sys.exit(open(sys.argv[2], "rb").read().replace(b"\n", b"\r\n")
                                               not in open(sys.argv[1], "rb").read())' \
            "$folder/README.txt" "$scratch/actual-size.txt" || fail "$zip's README.txt lacks docs/actual-size.md as text"
        end_case "$zip: its files; its texts plain, with CR LF; docs/actual-size.md in its README.txt"
    done
    folder=$scratch/win64/gridleaf-$version-win64
    # cmd is opened before anything is typed into it.
    readme=$(tr -d '\r' <"$folder/README.txt" | tr '\n' ' ')
    opened=$(grep -boi 'address bar[^.]*type cmd' <<<"$readme" | head -n 1 | cut -d: -f1)
    certutil=$(grep -bo '    certutil -hashfile [^ ]* SHA256' <<<"$readme" | head -n 1 | cut -d: -f1)
    [ -n "$opened" ] && [ -n "$certutil" ] && [ "$opened" -lt "$certutil" ] ||
        fail "the Windows README.txt does not say how to open cmd in a folder ('$opened') before certutil ('$certutil')"
    end_case "the Windows README.txt opens cmd in the folder, then checks the download"
    # The Windows manual is in Windows' terms: none of the Linux manual
    # page's signals, limits, loader, atoi(3) or lp.
    unix=$(grep -niE 'SIGPIPE|SIGXFSZ|SIGSEGV|ulimit|atoi|\(3\)|\(1\)|\blp\b|shared.librar|dynamic|loader|/usr' \
        "$folder/gridleaf.txt" | head -5 || true)
    [ -z "$unix" ] || fail "gridleaf.txt speaks of Unix: $unix"
    for paper in "" -a4; do
        # shellcheck disable=SC2086 # no option is no word
        bytes=$("$native" $paper | wc -c | sed ':a; s/\B[0-9]\{3\}\b/,&/; ta')
        grep -q " $bytes bytes" "$folder/gridleaf.txt" || fail "gridleaf.txt does not give the page's size, $bytes bytes"
    done
    end_case "gridleaf.txt: Windows' terms only, the pages' sizes"

    check_exe_version "$folder/gridleaf.exe" "$version" "$scratch/a/gridleaf"
    end_case "gridleaf.exe's version information names $version"

    for exe in gridleaf.exe gridleaf-measure.exe; do
        dlls=$(objdump -p "$folder/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
        # gridleaf-measure takes its arguments in UTF-16, through shell32.
        allowed="kernel32.dll msvcrt.dll "
        [ "$exe" = gridleaf.exe ] || allowed="kernel32.dll msvcrt.dll shell32.dll "
        [ "$dlls" = "$allowed" ] || fail "$exe imports $dlls, not only $allowed"
        end_case "$exe imports only Windows' own DLLs: $dlls"
    done

    # --- gridleaf.exe under Wine's cmd -------------------------------------------
    export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine wineboot -i >/dev/null 2>&1 || true
    bound_runs
    for args in "" "2" "3" "-a4" "-a4 2" "-a4 3"; do
        rm -f "$folder/page.pbm"
        wine_cmd "$folder" "gridleaf.exe $args > page.pbm" || fail "'gridleaf.exe $args > page.pbm': exit status $?"
        # shellcheck disable=SC2086 # the arguments are words on purpose
        cmp -s "$folder/page.pbm" <("$native" $args) || fail "'gridleaf.exe $args > page.pbm' is not the native page"
    done
    status=0
    wine_cmd "$folder" "gridleaf.exe 9 > bad.pbm" || status=$?
    [ "$status" -eq 1 ] && [ ! -s "$folder/bad.pbm" ] && grep -q ': unknown test pattern (9)' "$scratch/err" ||
        fail "'gridleaf.exe 9 > bad.pbm': status $status, '$(cat "$scratch/err")'"
    rm -f "$folder"/*.pbm
    end_case "gridleaf.exe under wine cmd: the six pages, and status 1 for pattern 9"

    # gridleaf-measure.exe reads a PNG and a JPEG, named in other
    # languages, and measures them.
    simulator=$(dirname "$grid_scale")/simulator/simulate_scan
    if [ -x "$simulator" ]; then
        "$simulator" --dpi 300 "$folder/grille-à-mesurer.png" >/dev/null
        "$simulator" --dpi 300 --jpeg-quality 90 "$folder/スキャン.jpg" >/dev/null
        for scan in grille-à-mesurer.png スキャン.jpg; do
            status=0
            wine_cmd "$folder" "gridleaf-measure.exe --json $scan > figures.json" || status=$?
            [ "$status" -eq 0 ] && grep -q '"paper": "letter"' "$folder/figures.json" ||
                fail "'gridleaf-measure.exe --json $scan': status $status, '$(cat "$scratch/err")'"
        done
        rm -f "$folder"/grille-* "$folder"/スキャン* "$folder/figures.json"
        end_case "gridleaf-measure.exe under wine cmd: a PNG and a JPEG named in other languages"
    else
        fail "no scan simulator beside $grid_scale, to try gridleaf-measure.exe with"
    fi

    for kind in win64 pages; do
        texts=README.txt
        [ "$kind" = pages ] || texts="$texts gridleaf.txt"
        for text in $texts; do
            run_text_commands "$scratch/$kind/gridleaf-$version-$kind" "$text" "gridleaf-$version-$kind.zip" "$first"
            rm -f "$scratch/$kind/gridleaf-$version-$kind"/*.pbm "$scratch/$kind/gridleaf-$version-$kind"/page.pdf
            end_case "the commands of gridleaf-$version-$kind.zip's $text"
        done
    done

    # --- the PDFs ----------------------------------------------------------------
    for kind in win64 pages; do
        for name in $zip_pdfs; do
            pdf=$scratch/$kind/gridleaf-$version-$kind/$name
            page_of_pdf "$name"
            size="612 x 792 pts"
            [ "$paper" = Letter ] || size="595.276 x 841.89 pts"
            pdfinfo "$pdf" >"$scratch/pdfinfo"
            grep -q "^Page size: *$size" "$scratch/pdfinfo" || fail "$name: $(grep '^Page size' "$scratch/pdfinfo"), not $size"
            pdf_version=$(sed -n 's/^PDF version: *//p' "$scratch/pdfinfo")
            awk -v v="$pdf_version" 'BEGIN { exit !(v >= 1.6) }' || fail "$name is PDF $pdf_version, older than 1.6"
            grep -qaE '/ViewerPreferences << (/Duplex /DuplexFlipLongEdge )?/PrintScaling /None >>' "$pdf" ||
                fail "$name asks for no printing at actual size"
            check_pdf "$kind's $name" "$pdf" "$paper" "$scratch/reference.pbm" "$pages" >"$scratch/checked"
            cat "$scratch/checked"
            [ "$(grep -c 'the same pixels as the page' "$scratch/checked")" -eq "$pages" ] ||
                fail "$kind's $name: not every page renders back to the page's pixels"
        done
        end_case "gridleaf-$version-$kind.zip's PDFs: their paper and pages, PDF 1.6 or later, actual size, the page's pixels"
    done
done

finish release
