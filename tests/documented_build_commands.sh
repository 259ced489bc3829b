#!/usr/bin/env bash
# Runs the commands that the documents show for one RUNNER of doc_commands.sh,
# exactly as written and in order, in a copy of the source, and checks what
# each one did:
#   build        the build that writes a page, the PATH, the install into
#                /usr/local (run with DESTDIR set, so that it installs into
#                a scratch folder) and its removal, in WORK_DIR/copy where
#                WORK_DIR is given;
#   cross-build  the Windows cross-build, in WORK_DIR/copy, where it stays
#                for the Windows tests; its gridleaf.exe carries the
#                version information of the source's version;
#   windows      the Windows commands under Wine's cmd, with the program
#                that cross-build made and the prefix of wine_prefix.sh;
#   bench        the benchmarks: that they print every figure, not their
#                verdict on them (with one timed pair, not 41: one pair
#                prints every figure, and more would only time them
#                better); where WORK_DIR is given, in WORK_DIR/copy, with
#                compare.sh's builds kept in WORK_DIR/compare and
#                measure_scan.sh's scan in WORK_DIR/measure.
# A command that this script has no check for fails.
# Usage: documented_build_commands.sh RUNNER NATIVE_GRIDLEAF SOURCE_DIR [WORK_DIR]
set -euo pipefail
runner=$1
native=$(realpath "$2")
source=$(realpath "$3")
work=${4:-}

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
# shellcheck source=doc_commands.sh
source "$(dirname "$0")/doc_commands.sh"
# shellcheck source=zip_texts.sh
source "$(dirname "$0")/zip_texts.sh"

case $runner in
cross-build)
    # The Windows tests use what this makes; they skip, with this reason,
    # when it skips.
    mkdir -p "$work"
    skip_note=$work/skipped
    rm -f "$skip_note"
    need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need python3 python3; need dpkg-source dpkg-dev ;;
windows)
    skipped_fixture "$work/skipped" documented_cross_build_commands
    need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64; need wine wine ;;
bench) need valgrind valgrind; need /usr/bin/time time ;;
esac
skip_without_needed

scratch=$(mktemp -d /tmp/gridleaf-build-commands.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

copy=$scratch/copy
[ -z "$work" ] || copy=$work/copy
run() {  # run COMMAND [DIR]: runs it in DIR (the copy), its output in $scratch/out
    local status=0
    (cd "${2:-$copy}" && bash -c "$1") </dev/null >"$scratch/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "'$1': exit status $status: $(tail -5 "$scratch/out")"
}

# The source as a user has it (copy_source).  Where the test keeps a
# WORK_DIR, the copy stays there from one run to the next with its build
# folders (refresh_copy), so that the commands, as written, build again only
# what has changed, as they do in a user's checkout: a fresh build folder,
# as CI's, builds everything.  The benchmark's builds stay the same way,
# outside the copy, in the folder that compare.sh is given for them.  The
# Windows commands run in the copy that the cross-build left.
case $runner in
windows) ;;
build | cross-build | bench) if [ -n "$work" ]; then refresh_copy "$source" "$copy"; else copy_source "$source" "$copy"; fi ;;
*) copy_source "$source" "$copy" ;;
esac
bound_runs

export DESTDIR=$scratch/root
prefix=$DESTDIR/usr/local
mapfile -t commands < <(commands_for "$runner" "$source")
[ "${#commands[@]}" -gt 0 ] || { fail "no $runner command found in the documents"; end_case; }
for ((i = 0; i < ${#commands[@]}; i++)); do
    command=${commands[i]}
    case $command in
    "export PATH="*)
        found=$(cd "$copy" && eval "$command" && command -v gridleaf) || true
        [ "$found" = "$copy/build/driver/gridleaf" ] || fail "'$command': gridleaf is found at '$found'"
        # gridleaf-measure, which the page's build does not make, where it
        # would be.
        path=$(cd "$copy" && eval "$command" && echo "$PATH") || true
        [[ :$path: == *":$copy/build/measure:"* ]] || fail "'$command': build/measure is not on the PATH"
        ;;
    *"cmake --install build"*)
        run "$command"
        [ -x "$prefix/bin/gridleaf" ] && "$prefix/bin/gridleaf" -a4 >"$scratch/installed.pbm" &&
            cmp -s "$scratch/installed.pbm" <("$native" -a4) ||
            fail "'$command': no working bin/gridleaf under the prefix"
        [ -f "$prefix/share/man/man1/gridleaf.1" ] || fail "'$command': no share/man/man1/gridleaf.1 under the prefix"
        [ -x "$prefix/bin/gridleaf-measure" ] && "$prefix/bin/gridleaf-measure" --version >/dev/null ||
            fail "'$command': no working bin/gridleaf-measure under the prefix"
        [ -f "$prefix/share/man/man1/gridleaf-measure.1" ] ||
            fail "'$command': no share/man/man1/gridleaf-measure.1 under the prefix"
        ;;
    "xargs rm"*)
        [ -f "$prefix/bin/gridleaf" ] || fail "'$command': comes before the install it removes"
        # The install's list of files names them as the system will have
        # them; here they are under DESTDIR, and nothing outside it may go.
        sed -i "s|^|$DESTDIR|" "$copy/build/install_manifest.txt"
        run "$command"
        left=$(find "$DESTDIR" -type f)
        [ -z "$left" ] || fail "'$command' left: $left"
        ;;
    *gridleaf.exe*)
        # As in cmd.exe, with the program beside it; Wine's cmd passes the
        # bytes through as cmd.exe does.  A page file the command names is
        # checked against the native program's page of the same arguments.
        exe_dir=$copy/build-windows/driver
        if [ ! -f "$exe_dir/gridleaf.exe" ]; then
            fail "'$command': no gridleaf.exe in $exe_dir: documented_cross_build_commands made none"
        else
            export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
            rm -f "$exe_dir"/*.pbm
            run "wine cmd /c \"$command\"" "$exe_dir"
            page=$(grep -o '[^ ]*\.pbm' <<<"$command" | head -n 1)
            args=$(sed -n 's/^gridleaf\.exe\(.*\) > .*/\1/p' <<<"$command")
            # shellcheck disable=SC2086 # the arguments are words on purpose
            cmp -s "$exe_dir/$page" <("$native" $args) ||
                fail "'$command' under wine cmd: $page is not the native page of 'gridleaf$args'"
        fi
        ;;
    *"-DBUILD_TESTING=OFF"*)
        # The program alone: it must write the page, and the build must not
        # have looked for GoogleTest, which it does not need.
        run "$command"
        dir=$(sed -n 's/.* -B \([^ ]*\) .*/\1/p' <<<"$command")
        cmp -s <("$copy/$dir/driver/gridleaf") <("$native") || fail "'$command': its gridleaf does not write the page"
        ! grep -q '^GTest_DIR' "$copy/$dir/CMakeCache.txt" || fail "'$command' looked for GoogleTest"
        ;;
    *" > page.pbm")
        # The Quick start's build; the page is checked whole.
        run "$command"
        cmp -s "$copy/page.pbm" <("$native") || fail "'$command': page.pbm is not the page"
        rm -f "$copy/page.pbm"
        ;;
    *"-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake"*)
        # The kept Windows build is made with Ninja where it is installed,
        # as the benchmark's are: it finds the build up to date in a tenth
        # of make's time, and the command runs as written.  A kept folder
        # that make made starts afresh once, with the decoders it made
        # (which are keyed on what makes them, not on the generator).
        windows_generator=${CMAKE_GENERATOR:-}
        if [ -n "$work" ] && [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
            windows_generator=Ninja
            if [ -f "$copy/build-windows/CMakeCache.txt" ] && [ ! -f "$copy/build-windows/build.ninja" ]; then
                rm -rf "$work/decoders-kept"
                [ ! -d "$copy/build-windows/debian-decoders" ] ||
                    mv "$copy/build-windows/debian-decoders" "$work/decoders-kept"
                rm -rf "$copy/build-windows"
                if [ -d "$work/decoders-kept" ]; then
                    mkdir "$copy/build-windows"
                    mv "$work/decoders-kept" "$copy/build-windows/debian-decoders"
                fi
            fi
        fi
        CMAKE_GENERATOR=$windows_generator run "$command"
        if [ -f "$copy/build-windows/driver/gridleaf.exe" ]; then
            check_exe_version "$copy/build-windows/driver/gridleaf.exe" \
                "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$copy/build-windows/CMakeCache.txt")" "$copy"
        else
            fail "'$command': no driver/gridleaf.exe"
        fi
        ;;
    "bench/compare.sh"*)
        # Every line of figures, "  WHAT  VALUE", must have its value; one
        # that compare.sh could not measure here says so in brackets, and
        # the case is skipped for it.
        builds_before=$(find "$copy" -name CMakeCache.txt | sort)
        # The kept builds are made with Ninja where it is installed: it
        # finds them up to date in a tenth of make's time, and the programs
        # are the same to the byte (-ffile-prefix-map leaves no folder in
        # them).
        compare_work=
        [ -z "$work" ] || compare_work=$work/compare
        (
            cd "$copy"
            if [ -n "$work" ] && [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
                export CMAKE_GENERATOR=Ninja
            fi
            COMPARE_PAIRS=1 COMPARE_WORK=$compare_work bash -c "$command"
        ) </dev/null >"$scratch/out" 2>&1 || true
        figures=0
        while IFS= read -r line; do
            case $line in
            "  ("*) skip "'$command': ${line#  }" ;;
            *) [[ $line =~ ^\ \ .{46}\ +[^\ ] ]] && figures=$((figures + 1)) ||
                fail "'$command' printed a figure without a value: '$line'" ;;
            esac
        done < <(grep '^  ' "$scratch/out")
        [ "$figures" -gt 0 ] || fail "'$command' printed no figures: $(tail -5 "$scratch/out")"
        for figure in "instructions, g++" "peak resident memory" "page faults" "write calls" "time ratio to cat"; do
            grep -q "^  $figure" "$scratch/out" || fail "'$command' printed no '$figure': $(tail -5 "$scratch/out")"
        done
        [ "$(find "$copy" -name CMakeCache.txt | sort)" = "$builds_before" ] ||
            fail "'$command' built inside the source tree"
        cat "$scratch/out"
        ;;
    "bench/measure_scan.sh build"*)
        # gridleaf-measure's benchmark, on the suite's own build, named as
        # the command names it: it must print both figures.
        build=$(dirname "$(dirname "$native")")
        if [ ! -x "$build/bench/decode_scan" ] || [ ! -x "$build/measure/gridleaf-measure" ]; then
            skip "'$command': needs gridleaf-measure and a build with -DGRIDLEAF_BENCHMARKS=ON"
        else
            ln -sfn "$build" "$copy/build"
            measure_work=
            [ -z "$work" ] || measure_work=$work/measure
            (cd "$copy" && MEASURE_PAIRS=1 MEASURE_WORK=$measure_work bash -c "$command") </dev/null >"$scratch/out" 2>&1 || true
            rm "$copy/build"
            for figure in "time over reading the scan alone" "peak memory over the grey picture"; do
                grep -qE "^  $figure +[0-9.]+ " "$scratch/out" ||
                    fail "'$command' printed no '$figure': $(tail -5 "$scratch/out")"
            done
            cat "$scratch/out"
        fi
        ;;
    *)
        fail "no check for the $runner command '$command'"
        ;;
    esac
    end_case "'$command'"
done

finish "$runner commands"
