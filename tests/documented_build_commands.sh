#!/usr/bin/env bash
# Runs the build, PATH, install and benchmark commands that README.md shows,
# exactly as written, in a copy of the source, and checks what each one did.
# The install command runs with DESTDIR set, so that it installs into the
# scratch folder rather than into /usr/local.  The benchmark's exit status
# depends on the machine's load, so only its figures are checked, not its
# verdict.  (The Quick start's package and test commands run in CI's fresh
# Debian root; the printing commands have a test of their own.)
# Usage: documented_build_commands.sh NATIVE_GRIDLEAF SOURCE_DIR
set -euo pipefail
native=$(realpath "$1")
source=$(realpath "$2")

scratch=$(mktemp -d /tmp/gridleaf-build-commands.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
bound_runs

# The README's command that starts with PREFIX; exactly one.
documented() {  # documented PREFIX
    local found
    found=$(grep -E "^    $1" "$source/README.md" | sed 's/^    //')
    [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] || { echo "not one README command starts with '$1'" >&2; return 1; }
    printf '%s\n' "$found"
}

run() {  # run WHAT COMMAND: runs it in the copy, its output in $scratch/out
    local status=0
    (cd "$scratch/copy" && bash -c "$2") </dev/null >"$scratch/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$1: exit status $status: $(tail -5 "$scratch/out")"
}

# The source as a user has it: the files git tracks.
mkdir -p "$scratch/copy"
git -C "$source" ls-files -z | (cd "$source" && xargs -0 tar -cf -) | tar -xf - -C "$scratch/copy"

command=$(documented 'cmake -S \. -B build && cmake --build build -j2 --target gridleaf && build/driver/gridleaf')
run "build and write a page" "$command"
cmp -s "$scratch/copy/page.pbm" <("$native") || fail "'$command': page.pbm is not the page"
end_case "'$command'"

command=$(documented 'export PATH=')
found=$(cd "$scratch/copy" && eval "$command" && command -v gridleaf) || true
[ "$found" = "$scratch/copy/build/driver/gridleaf" ] || fail "'$command': gridleaf is found at '$found'"
end_case "'$command'"

command=$(documented 'cmake -S \. -B build && cmake --build build -j2 --target gridleaf && cmake --install')
DESTDIR=$scratch/root run "install" "$command"
prefix=$scratch/root/usr/local
[ -x "$prefix/bin/gridleaf" ] && "$prefix/bin/gridleaf" -a4 >"$scratch/installed.pbm" &&
    cmp -s "$scratch/installed.pbm" <("$native" -a4) ||
    fail "'$command': no working bin/gridleaf under the prefix"
[ -f "$prefix/share/man/man1/gridleaf.1" ] || fail "'$command': no share/man/man1/gridleaf.1 under the prefix"
end_case "'$command' (with DESTDIR)"

command=$(documented 'cmake -S \. -B build-windows')
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
    run "Windows build" "$command"
    [ -f "$scratch/copy/build-windows/driver/gridleaf.exe" ] || fail "'$command': no driver/gridleaf.exe"
    end_case "'$command'"
else
    skip "'$command': MinGW-w64 is not installed"
fi

command=$(documented 'bench/compare.sh')
if command -v valgrind >/dev/null && [ -x /usr/bin/time ]; then
    (cd "$scratch/copy" && bash -c "$command") </dev/null >"$scratch/out" 2>&1 || true
    for figure in "instructions, g++" "peak resident memory" "page faults" "median time ratio to cat"; do
        grep -q "^  $figure" "$scratch/out" || fail "'$command' printed no '$figure': $(tail -5 "$scratch/out")"
    done
    end_case "'$command' (its figures, not its verdict)"
else
    skip "'$command': valgrind or /usr/bin/time is not installed"
fi

finish "build commands"
