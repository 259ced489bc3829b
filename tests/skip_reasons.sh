#!/usr/bin/env bash
# Prints each test of the last ctest run in BUILD_DIR that was skipped, with
# its reason, one a line: "skipped NAME: REASON".  A script test gives its
# reason on a line "SKIP: REASON" (cases.sh), a GoogleTest test on the line
# after ".../file.cpp:N: Skipped".  Prints nothing when none was skipped.
# ctest runs it after its tests (CTestCustom.cmake), while its log of the
# run is still LastTest.log.tmp.
#   skip_reasons.sh BUILD_DIR
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log.tmp" ] && log=$log.tmp
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = ""; next_is_reason = 0; next }
    next_is_reason { reason = reason == "" ? $0 : reason; next_is_reason = 0 }
    /^SKIP: / { line = substr($0, 7); reason = reason == "" ? line : reason "; " line }
    /: Skipped$/ { next_is_reason = 1 }
    /^<end of output>$/ {
        if (reason != "") { if (!shown++) print "\nSkipped, and why:"; print "  skipped " name ": " reason }
        name = ""; reason = ""
    }
' "$log"
