# What the test scripts share, sourced by them before they run anything.
#
# Bounds for the program's runs: a writer that never ends must fail its
# test in seconds, not fill the disk or run for a quarter of an hour.  After
# bound_runs no file may grow past a few pages (a process that tries is
# ended by SIGXFSZ) and no process may take more than a minute of processor
# time.  A script calls it once what it prepares (builds, a Wine prefix) is
# in place, or applies the limits to the program alone.  The limits are soft
# ones, so that a script may still lift them for what it prepares later.
most_file_kib=${GRIDLEAF_MOST_FILE_KIB:?the most a file may hold, in KiB, as the build sets it}
most_cpu_seconds=60
bound_runs() {
    ulimit -S -f "$most_file_kib"
    ulimit -S -t "$most_cpu_seconds"
}

# bounded_copy PROGRAM DIR: DIR/NAME (NAME as PROGRAM's) runs PROGRAM under
# these bounds, for the PATH of commands whose other tools need more room.
bounded_copy() {
    printf '#!/bin/sh\nulimit -f %s && ulimit -t %s && exec %q "$@"\n' \
        "$most_file_kib" "$most_cpu_seconds" "$1" >"$2/${1##*/}"
    chmod +x "$2/${1##*/}"
}

# The tools a script needs: need TOOL PACKAGE notes TOOL as missing unless
# it is on the PATH (or in the system's sbin folders); skip_without_needed
# then ends the script as skipped, with one line naming what is missing and
# the Debian package of each, when anything is.
missing_tools=()
need() {  # need TOOL PACKAGE
    PATH=$PATH:/usr/sbin:/sbin command -v "$1" >/dev/null 2>&1 || missing_tools+=("$1 (Debian: $2)")
}
skip_without_needed() {
    [ "${#missing_tools[@]}" -gt 0 ] || return 0
    local list
    list=$(printf ', %s' "${missing_tools[@]}")
    [ -z "$skip_note" ] || echo "needs ${list#, }" >"$skip_note"
    echo "SKIP: needs ${list#, }"
    exit "${GRIDLEAF_SKIPPED:-77}"
}

# The source as a user has it, copied from SOURCE to DEST: in a git
# checkout the files git tracks; elsewhere (a release's source tarball,
# unpacked) the tree as it was given, less the build folders in it, which
# CMake marks with their CMakeCache.txt.
copy_source() {  # copy_source SOURCE DEST
    mkdir -p "$2"
    if [ "$(git -C "$1" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$1")" ]; then
        git -C "$1" ls-files -z | (cd "$1" && xargs -0 tar -cf -) | tar -xf - -C "$2"
    else
        tar -C "$1" --exclude-tag-all=CMakeCache.txt -cf - . | tar -xf - -C "$2"
    fi
}

# The same copy, made again over an earlier one in DEST whose build
# folders (those with a CMakeCache.txt at DEST's top) stay: everything else
# goes, so that nothing the source no longer has lingers, and the files come
# back with their times (tar keeps them), so that a build in a kept folder
# makes again only what has changed since, as in a user's own checkout.
refresh_copy() {  # refresh_copy SOURCE DEST
    mkdir -p "$2"
    find "$2" -mindepth 1 -maxdepth 1 ! -exec test -f '{}/CMakeCache.txt' ';' -exec rm -rf '{}' +
    copy_source "$1" "$2"
}

# A test that needs what a fixture test makes skips when that test skipped,
# with its reason: the fixture writes the reason to a file (skip_note, read
# by skip_without_needed), and its users call skipped_fixture.
skip_note=
skipped_fixture() {  # skipped_fixture NOTE FIXTURE: ends the script as skipped if FIXTURE skipped
    [ -f "$1" ] || return 0
    echo "SKIP: $2 skipped: $(cat "$1")"
    exit "${GRIDLEAF_SKIPPED:-77}"
}

# Counting: a case fails with one line for each fault found, passes when
# none was, and the script ends with a line of counts for CTest's log and
# the matching status.
passed=0
failed=0
skipped=0
case_ok=1

fail() {  # fail WHAT IS WRONG
    echo "FAIL: $*"
    case_ok=0
}

skip() {  # skip WHAT AND WHY
    echo "SKIP: $*"
    skipped=$((skipped + 1))
}

end_case() {  # end_case [WHAT]: counts the case, naming it when it passed
    if [ "$case_ok" -eq 1 ]; then
        passed=$((passed + 1))
        [ -z "${1:-}" ] || echo "ok: $1"
    else
        failed=$((failed + 1))
    fi
    case_ok=1
}

finish() {  # finish NAME: the counts; exits 1 if any case failed, else as skipped if any was
    echo "$1: $passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ] || exit 1
    [ "$skipped" -eq 0 ] || exit "${GRIDLEAF_SKIPPED:-77}"
    exit 0
}
