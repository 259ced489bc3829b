#!/usr/bin/env bash
# Every command that README.md, docs/*.md and the manual page show is run,
# as written, by a test (doc_commands.sh says which): a command that none
# runs fails here, so that a document cannot promise what nothing checks.
# And a pipe into img2pdf names its input.
# Usage: documented_commands_are_all_run.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
# shellcheck source=doc_commands.sh
source "$(dirname "$0")/doc_commands.sh"

n=0
while IFS=$'\t' read -r file section command; do
    n=$((n + 1))
    find_runner "$command" "$section"
    runner=$found_runner
    if [ -z "$runner" ]; then
        fail "$file, $section: no test runs '$command'"
    else
        printf '%-10s %s\n' "$runner" "$command"
    fi
    # img2pdf reads standard input when told "-": without it, img2pdf 0.6
    # (Debian 13) prints a line of usage on every run, which looks like an
    # error.
    if [[ $command =~ \|\ *img2pdf([^|]*) ]] && ! [[ " ${BASH_REMATCH[1]} " == *" - "* ]]; then
        fail "$file, $section: '$command' pipes into img2pdf without naming its input, -"
    fi
done < <(doc_commands "$source")
[ "$n" -gt 0 ] || fail "no command found in the documents"
end_case "$n commands"
finish "documented commands"
