#!/bin/sh
# Writes the package's changelog, in Debian's format, from NEWS.md, so that
# what a release changes is written in one place only.  Each release there
# is a heading "## VERSION (YYYY-MM-DD)" followed by items "- ...", whose
# lines go on indented by two spaces.
#   debian_changelog.sh NEWS.md "MAINTAINER <ADDRESS>" CHANGELOG
set -eu
awk -v maintainer="$2" '
    function end_entry(   command, when) {
        command = "date -R -u -d " day
        command | getline when
        close(command)
        printf "\n -- %s  %s\n", maintainer, when
    }
    /^## / {
        if (version != "") { end_entry(); print "" }
        version = $2
        day = $3
        gsub(/[()]/, "", day)
        printf "gridleaf (%s) unstable; urgency=medium\n\n", version
        next
    }
    version != "" && /^- / { print "  * " substr($0, 3); next }
    version != "" && /^  / { print "    " substr($0, 3) }
    END { if (version != "") end_entry() }
' "$1" >"$3"
