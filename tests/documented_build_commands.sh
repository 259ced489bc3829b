#!/usr/bin/env bash
# Runs the commands that the documents show for one RUNNER of doc_commands.sh,
# exactly as written and in order, in a copy of the source, and checks what
# each one did:
#   build    the build that writes a page, the PATH, the install into
#            /usr/local (run with DESTDIR set, so that it installs into a
#            scratch folder) and its removal;
#   windows  the Windows build, and the Windows command under Wine's cmd;
#   bench    the benchmark: its figures, not its verdict on them.
# A command that this script has no check for fails.
# Usage: documented_build_commands.sh RUNNER NATIVE_GRIDLEAF SOURCE_DIR
set -euo pipefail
runner=$1
native=$(realpath "$2")
source=$(realpath "$3")

scratch=$(mktemp -d /tmp/gridleaf-build-commands.XXXXXX)
cleanup() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
# shellcheck source=doc_commands.sh
source "$(dirname "$0")/doc_commands.sh"
bound_runs

copy=$scratch/copy
run() {  # run COMMAND [DIR]: runs it in DIR (the copy), its output in $scratch/out
    local status=0
    (cd "${2:-$copy}" && bash -c "$1") </dev/null >"$scratch/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "'$1': exit status $status: $(tail -5 "$scratch/out")"
}

# The source as a user has it: the files git tracks.
mkdir -p "$copy"
git -C "$source" ls-files -z | (cd "$source" && xargs -0 tar -cf -) | tar -xf - -C "$copy"

export DESTDIR=$scratch/root
prefix=$DESTDIR/usr/local
mapfile -t commands < <(commands_for "$runner" "$source")
[ "${#commands[@]}" -gt 0 ] || { fail "no $runner command found in the documents"; end_case; }
deferred=()
for ((i = 0; i < ${#commands[@]}; i++)); do
    command=${commands[i]}
    case $command in
    "export PATH="*)
        found=$(cd "$copy" && eval "$command" && command -v gridleaf) || true
        [ "$found" = "$copy/build/driver/gridleaf" ] || fail "'$command': gridleaf is found at '$found'"
        ;;
    *"cmake --install build"*)
        run "$command"
        [ -x "$prefix/bin/gridleaf" ] && "$prefix/bin/gridleaf" -a4 >"$scratch/installed.pbm" &&
            cmp -s "$scratch/installed.pbm" <("$native" -a4) ||
            fail "'$command': no working bin/gridleaf under the prefix"
        [ -f "$prefix/share/man/man1/gridleaf.1" ] || fail "'$command': no share/man/man1/gridleaf.1 under the prefix"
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
        # bytes through as cmd.exe does.  After the build that makes it,
        # wherever the documents show that.
        exe_dir=$copy/build-windows/driver
        if [ ! -f "$exe_dir/gridleaf.exe" ] && [[ ! " ${deferred[*]} " == *" $i "* ]]; then
            commands+=("$command")
            deferred+=("$((${#commands[@]} - 1))")
            continue
        elif [ ! -f "$exe_dir/gridleaf.exe" ]; then
            fail "'$command': no build made gridleaf.exe"
        else
            # A prefix of its own, made before the run so that Wine's
            # first-run chatter stays out of it, without Mono or Gecko, which
            # a console program does not need.
            export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
            # The prefix holds files larger than the bound on the runs.
            (ulimit -S -f unlimited && wine wineboot -i) >/dev/null 2>&1 || true
            run "wine cmd /c \"$command\"" "$exe_dir"
            cmp -s "$exe_dir/page.pbm" <("$native") || fail "'$command' under wine cmd: page.pbm is not the native page"
        fi
        ;;
    *" > page.pbm")
        # The Quick start's build; the page is checked whole.
        run "$command"
        cmp -s "$copy/page.pbm" <("$native") || fail "'$command': page.pbm is not the page"
        rm -f "$copy/page.pbm"
        ;;
    *"-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake"*)
        run "$command"
        [ -f "$copy/build-windows/driver/gridleaf.exe" ] || fail "'$command': no driver/gridleaf.exe"
        ;;
    "bench/compare.sh"*)
        builds_before=$(find "$copy" -name CMakeCache.txt | sort)
        (cd "$copy" && bash -c "$command") </dev/null >"$scratch/out" 2>&1 || true
        for figure in "instructions, g++" "peak resident memory" "page faults" "time ratio to cat"; do
            grep -q "^  $figure" "$scratch/out" || fail "'$command' printed no '$figure': $(tail -5 "$scratch/out")"
        done
        [ "$(find "$copy" -name CMakeCache.txt | sort)" = "$builds_before" ] ||
            fail "'$command' built inside the source tree"
        ;;
    *)
        fail "no check for the $runner command '$command'"
        ;;
    esac
    end_case "'$command'"
done

finish "$runner commands"
