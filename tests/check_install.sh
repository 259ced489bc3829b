#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets: the
# program runs from bin/, and the manual page is in share/man/man1/ and
# formats without a single groff warning.
#   check_install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
prefix=$2/prefix
# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
bound_runs

[ -x "$prefix/bin/gridleaf" ] || fail "bin/gridleaf is not installed"
[ "$("$prefix/bin/gridleaf" 2 | head -c 13)" = "$(printf 'P4\n5100 6600')" ] || fail "bin/gridleaf does not write a page"
# Each program's manual page; gridleaf-measure's where the build has it.
programs=(gridleaf)
[ ! -x "$build/measure/gridleaf-measure" ] || programs+=(gridleaf-measure)
for program in "${programs[@]}"; do
    [ "$program" = gridleaf ] || [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
    manual=$prefix/share/man/man1/$program.1
    if [ ! -f "$manual" ]; then
        fail "share/man/man1/$program.1 is not installed"
    elif command -v groff >/dev/null; then
        warnings=$(groff -man -ww -z "$manual" 2>&1)
        [ -z "$warnings" ] || fail "groff warns about $program's manual page: $warnings"
    else
        skip "needs groff (Debian: groff-base) to check the manual pages"
        break
    fi
done
end_case
finish install
