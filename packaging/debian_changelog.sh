#!/bin/sh
# Writes the package's changelog, in Debian's format, from NEWS.md, so that
# what a release changes is written in one place only.  Each release there
# is a heading "## VERSION (YYYY-MM-DD)" followed by items "- ...", whose
# lines go on indented by two spaces.  NEWS.md gives a release's day, not
# its time; Debian's changelog wants each entry later than the one before,
# so releases of one day are a minute apart there, in their order.
#   debian_changelog.sh NEWS.md "MAINTAINER <ADDRESS>" CHANGELOG
set -eu
awk -v maintainer="$2" '
    # The first reading counts the releases of each day.
    FNR == NR { if (/^## /) { d = $3; gsub(/[()]/, "", d); of_day[d]++ } next }
    function end_entry(   command, when) {
        # The oldest release of a day at 00:00, each later one a minute on.
        of_day[day]--
        command = "date -R -u -d \"" day " 00:00 UTC + " of_day[day] " minutes\""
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
' "$1" "$1" >"$3"
