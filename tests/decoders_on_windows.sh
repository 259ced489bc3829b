#!/usr/bin/env bash
# The image decoders of the Windows build, made from Debian's sources in
# third_party/debian, checked where they are used:
#   - made again in another folder, from another copy of the source, under
#     another umask and another SOURCE_DATE_EPOCH, they are the same bytes
#     as the ones the documents' Windows build made;
#   - decode_probe (tests/decode_probe), cross-built against them with
#     find_package as gridleaf's build finds them, imports only Windows' own
#     DLLs, and under Wine writes a PNG, a JPEG and a TIFF and reads each
#     back, and refuses each cut short with the decoder's message, exit 2;
#   - what it writes, the system's decoders read, and what they write, it
#     reads (a native decode_probe, built against Debian's libraries).
# "again" makes the second set, in WORK_DIR/decoders-again, while the
# documents' Windows build makes the first: each takes minutes, and neither
# needs the other.  "check" compares them and runs the probes, with the
# decoders and the Wine prefix that the tests documented_cross_build_commands
# and wine_prefix_made leave in WORK_DIR.
# Usage: decoders_on_windows.sh again|check SOURCE_DIR WORK_DIR
set -euo pipefail
mode=$1
source=$(realpath "$2")
mkdir -p "$3"
work=$(realpath "$3")

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"

need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need dpkg-source dpkg-dev
again=$work/decoders-again
case $mode in
again)
    skip_without_needed
    # What makes them: the packages, their build, the toolchain, the
    # compiler and this part of the script, with its umask and clock (an
    # edit to the checks that follow it makes nothing again).  A build
    # folder that has made them from all of these already keeps them, as a
    # Windows build keeps its own (decoders.cmake): the second run of the
    # suite compares the same two sets of bytes again rather than spending
    # minutes on making one of them afresh.  A fresh build folder, as CI's,
    # makes both.
    key=$({
        x86_64-w64-mingw32-gcc -dumpfullversion
        cd "$source" && sha256sum third_party/debian/* cmake/mingw-w64-x86_64.cmake cmake/static-cross.cmake
        sed -n '/^again)$/,/^    ;;$/p' tests/decoders_on_windows.sh | sha256sum
    })
    if [ -f "$again/made-by.txt" ] && [ "$(cat "$again/made-by.txt")" = "$key" ]; then
        end_case "the decoders made again from these sources, in an earlier run, are kept in $again"
        finish "decoders made again"
    fi
    # A path of another length, group-writable files, and a clock ten years
    # on: none of them may reach the libraries.
    rm -rf "$again"
    mkdir -p "$again"
    elsewhere=$again/made/again/elsewhere
    if ! (umask 002 && SOURCE_DATE_EPOCH=2100000000 cmake -DTOOLCHAIN="$source/cmake/mingw-w64-x86_64.cmake" \
        -DWORK="$elsewhere/work" -DPREFIX="$elsewhere/prefix" -P "$source/third_party/debian/build.cmake") \
        </dev/null >"$again/again.log" 2>&1; then
        fail "building the decoders again: $(tail -5 "$again/again.log")"
    else
        # The objects and unpacked sources are not compared: only what is
        # installed is.
        mv "$elsewhere/prefix" "$again/prefix"
        rm -rf "$again/made"
        echo "$key" >"$again/made-by.txt"
    fi
    end_case "the decoders made again, elsewhere, under another umask and clock"
    finish "decoders made again"
    ;;
check) ;;
*) echo "decoders_on_windows.sh: unknown mode $mode" >&2; exit 2 ;;
esac

skipped_fixture "$work/skipped" documented_cross_build_commands
need wine wine; need x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64
skip_without_needed

made=$work/copy/build-windows/debian-decoders
here=$work/decoders
rm -rf "$here"
mkdir -p "$here"
run() {  # run LOG COMMAND...: its output in $here/LOG.log, its status kept
    local log=$1
    shift
    "$@" </dev/null >"$here/$log.log" 2>&1
}

# --- the same bytes, made elsewhere -------------------------------------------
if [ ! -d "$made/prefix/lib" ]; then
    fail "no decoders in $made: documented_cross_build_commands made none"
elif [ ! -f "$again/made-by.txt" ]; then
    fail "no decoders in $again: windows_decoders_made_again made none"
else
    listed=$(cd "$made/prefix" && find lib include copyright -type f | sort)
    listed_again=$(cd "$again/prefix" && find lib include copyright -type f | sort)
    [ "$listed" = "$listed_again" ] ||
        fail "the two builds made different files: $(diff <(echo "$listed") <(echo "$listed_again") | tr '\n' ' ')"
    # Each file's bytes, by their SHA-256, from one run of the tool for
    # both sets: the first half of its lines is the one build's, the second
    # the other's, in the same order.
    mapfile -t made_files <<<"$listed"
    mapfile -t sums < <(sha256sum "${made_files[@]/#/$made/prefix/}" "${made_files[@]/#/$again/prefix/}")
    [ "${#sums[@]}" -eq $((2 * ${#made_files[@]})) ] || fail "sha256sum summed ${#sums[@]} files, not $((2 * ${#made_files[@]}))"
    for ((k = 0; k < ${#made_files[@]}; k++)); do
        [ "${sums[k]%% *}" = "${sums[k + ${#made_files[@]}]%% *}" ] || fail "${made_files[k]} differs between the two builds"
    done
    for library in libz.a libpng16.a libjpeg.a libtiff.a; do
        [[ $listed == *"lib/$library"* ]] || fail "no lib/$library was made"
    done
fi
end_case "the decoders made twice, in two folders, are the same bytes"

# --- decode_probe under Wine --------------------------------------------------
# The probe's two builds are kept from run to run, as a user's build folder
# is: configured once with the same settings, each run builds what has
# changed since (and the build configures itself again where its CMake
# files have changed).  Decoders made afresh start them afresh, and a build
# that fails leaves no program of an earlier one to be run.
probes=$work/decode_probe
key=$(cat "$made/prefix/made-by.txt" 2>/dev/null || true)
if [ -z "$key" ] || [ "$(cat "$probes/decoders-made-by.txt" 2>/dev/null)" != "$key" ]; then
    rm -rf "$probes"
    mkdir -p "$probes"
    echo "$key" >"$probes/decoders-made-by.txt"
fi
# They are made with Ninja where it is installed: it finds a build up to
# date in a tenth of make's time, and makes the same programs.
generator=()
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
configure() {  # configure LOG DIR CMAKE_ARGUMENTS...: as run, unless DIR is configured so already
    local log=$1 dir=$2 configured_with=
    shift 2
    set -- "${generator[@]}" "$@"
    [ ! -f "$dir.configured-with" ] || read -r configured_with <"$dir.configured-with"
    if [ -f "$dir/CMakeCache.txt" ] && [ "$configured_with" = "$*" ]; then
        : >"$here/$log.log"
        return 0
    fi
    # Configured otherwise, perhaps by another generator, which CMake
    # cannot change in a build folder: the folder starts afresh.
    rm -rf "$dir" "$dir.configured-with"
    run "$log" cmake -B "$dir" "$@" && echo "$*" >"$dir.configured-with"
}
probe=$probes/windows/decode_probe.exe
if ! configure probe-windows "$probes/windows" -S "$source/tests/decode_probe" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" -DGRIDLEAF_DECODERS_DIR="$made" ||
    ! run probe-windows-build cmake --build "$probes/windows"; then
    fail "building decode_probe.exe: $(tail -q -n 5 "$here"/probe-windows*.log)"
    rm -f "$probe"
fi
cat "$here"/probe-windows*.log | grep -q "Building the image decoders" &&
    fail "decode_probe's configure built the decoders again rather than taking the ones in $made"
end_case "decode_probe.exe is built against the decoders, found by find_package"

if [ -f "$probe" ]; then
    dlls=$(x86_64-w64-mingw32-objdump -p "$probe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    [ "$dlls" = "kernel32.dll msvcrt.dll " ] || fail "decode_probe.exe imports $dlls, not only kernel32.dll and msvcrt.dll"
    end_case "decode_probe.exe imports only Windows' own DLLs: $dlls"

    export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    bound_runs
    files=$here/windows-files
    mkdir -p "$files"
    # Wine maps / to Z:, so the probe takes the files by their Unix names.
    status=0
    wine "$probe" write "$files" >"$here/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "decode_probe.exe write: exit status $status: $(head -c 300 "$here/out")"
    # Each start of Wine costs more than the reading: one run reads the
    # three, with a line for each on its standard output, and any it cannot
    # read on its standard error and in its status.
    status=0
    wine "$probe" read "$files/probe.png" "$files/probe.jpg" "$files/probe.tif" >"$here/out" 2>"$here/err" ||
        status=$?
    [ "$status" -eq 0 ] && [ ! -s "$here/err" ] ||
        fail "decode_probe.exe read: exit status $status: $(head -c 300 "$here/err")"
    mapfile -t said <"$here/out"
    k=0
    for file in probe.png probe.jpg probe.tif; do
        # Its standard output is in text mode: Windows' line ends.
        [[ ${said[k]-} == "$files/$file: "*"the probe's pixels"$'\r' ]] ||
            fail "decode_probe.exe read $file said: ${said[k]-nothing}"
        k=$((k + 1))
    done
    end_case "decode_probe.exe writes a PNG, a JPEG and a TIFF under Wine and reads them back"

    # Cut short in its header, each file is refused by its decoder: the way
    # out of libpng's and libjpeg's errors (longjmp) works in this build.
    # One run takes the three, and goes on from each refusal to the next:
    # each has its one line, in turn, and the run nothing on its standard
    # output and status 2.  A file read, or refused otherwise, would leave
    # its line without the decoder's refusal, or none.
    cut=()
    formats=()
    while read -r file format; do
        [ -f "$files/$file" ] || { fail "no $file to cut short"; continue; }
        head -c 60 "$files/$file" >"$files/cut-$file"
        cut+=("$files/cut-$file")
        formats+=("$format")
    done <<<"probe.png PNG
probe.jpg JPEG
probe.tif TIFF"
    if [ "${#cut[@]}" -gt 0 ]; then
        status=0
        wine "$probe" read "${cut[@]}" >"$here/out" 2>"$here/err" || status=$?
        [ "$status" -eq 2 ] || fail "decode_probe.exe read ${cut[*]##*/}: exit status $status, expected 2"
        mapfile -t said <"$here/err"
        [ "${#said[@]}" -eq "${#cut[@]}" ] ||
            fail "decode_probe.exe read ${cut[*]##*/}: ${#said[@]} lines for ${#cut[@]} files: $(head -c 300 "$here/err")"
        for ((k = 0; k < ${#cut[@]}; k++)); do
            [[ ${said[k]-} == *"${cut[k]}: ${formats[k]} refused: "* ]] ||
                fail "decode_probe.exe read ${cut[k]##*/}: message was: ${said[k]-none}"
        done
        [ ! -s "$here/out" ] || fail "decode_probe.exe read ${cut[*]##*/}: wrote $(head -c 300 "$here/out")"
    fi
    end_case "decode_probe.exe refuses each file cut short, with its decoder's message"
fi

# --- the system's decoders read what it writes, and it theirs ----------------
native=$probes/native/decode_probe
if ! configure probe-native "$probes/native" -S "$source/tests/decode_probe" -DCMAKE_BUILD_TYPE=Release; then
    skip "a native decode_probe: needs Debian's libpng-dev, libjpeg62-turbo-dev and libtiff-dev"
elif ! run probe-native-build cmake --build "$probes/native"; then
    fail "building the native decode_probe: $(tail -5 "$here/probe-native-build.log")"
    rm -f "$native"
elif [ -f "$probe" ]; then
    mkdir -p "$here/native-files"
    "$native" write "$here/native-files" || fail "the native decode_probe write: exit status $?"
    "$native" read "$here"/windows-files/probe.* >"$here/out" 2>&1 ||
        fail "the native decode_probe reads what decode_probe.exe wrote: $(head -c 300 "$here/out")"
    wine "$probe" read "$here"/native-files/probe.* >"$here/out" 2>&1 ||
        fail "decode_probe.exe reads what the native one wrote: $(head -c 300 "$here/out")"
    end_case "Debian's own decoders read what decode_probe.exe writes, and it reads theirs"
fi

finish "decoders on windows"
