#!/usr/bin/env bash
# The one Wine prefix that the Windows tests share, in WORK_DIR/wineprefix:
# start makes it (before any test runs the program in it, so that Wine's
# first-run chatter stays out of what they check) and starts its server,
# stop ends the server.
#   wine_prefix.sh start|stop WORK_DIR
#
# Making a prefix takes seconds, and the prefix is the same from run to run
# of the same Wine: it is kept in WORK_DIR and made again only where it is
# missing, was left half made, or was made by another Wine or another
# version of this script.  Its server is started once, and stays until stop
# (or, left behind, a few minutes after its last program), so that each
# test's Wine programs start without booting Wine's own services again.
set -euo pipefail
# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
mkdir -p "$2"
work=$(realpath "$2")
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
made_by=$work/wineprefix-made-by.txt
log=$work/wineboot.log
# How long a server left behind by a run that never stopped it outlives its
# last program, in seconds.
idle_seconds=600

# What the prefix is made by: Wine's version and server, and this script.
prefix_key() {
    wine --version
    sha256sum "$(command -v wineserver)" "$0" | cut -d ' ' -f 1
}

# The prefix is whole: Windows' folder, and the null graphics driver set.
prefix_whole() {
    [ -d "$WINEPREFIX/drive_c/windows/system32" ] &&
        grep -qx '"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null
}

case $1 in
start)
    need wine wine; need wineserver wine
    skip_without_needed
    key=$(prefix_key)
    # A server that an earlier run left behind ends first: it may be an
    # older Wine's, or one that would end seconds after its last program.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ -f "$made_by" ] && [ "$(cat "$made_by")" = "$key" ] && prefix_whole; then
        made="kept from an earlier run"
    else
        rm -rf "$WINEPREFIX" "$made_by"
        # No Mono or Gecko: a console program needs neither, and there is
        # nothing to download them from.
        WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i </dev/null >"$log" 2>&1 ||
            fail "wineboot: $(tail -5 "$log")"
        [ -d "$WINEPREFIX/drive_c/windows/system32" ] || fail "no prefix was made in $WINEPREFIX"
        # No display here: Wine's null graphics driver, whose windows are
        # held in memory, so that a console of a program's own works as on
        # a desktop.  Its processes end first, so that the next ones start
        # with it.
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$log" 2>&1 ||
            fail "setting the null graphics driver: $(tail -5 "$log")"
        wineserver -w
        # Wine writes its registry out when its server ends.
        prefix_whole || fail "the null graphics driver is not in $WINEPREFIX/user.reg"
        [ "$case_ok" -eq 0 ] || echo "$key" >"$made_by"
        made="made afresh"
    fi
    if [ "$case_ok" -eq 1 ]; then
        # The server, and Wine's services booted in it, kept for the tests
        # that follow.  None of them may hold this test's output open, or
        # CTest would wait for them: theirs goes to the log.
        wineserver -p"$idle_seconds" </dev/null >>"$log" 2>&1 || fail "wineserver -p: $(tail -5 "$log")"
        # Booting them starts winemenubuilder too, which makes desktop menu
        # entries and file associations for the programs in the prefix:
        # nothing that the tests use, and much of the boot's time.
        status=0
        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wine cmd /c exit 7 </dev/null >>"$log" 2>&1 ||
            status=$?
        [ "$status" -eq 7 ] || fail "cmd /c exit 7 in the prefix: exit status $status: $(tail -5 "$log")"
    fi
    end_case "a Wine prefix in $WINEPREFIX, $made, and its server started"
    ;;
stop)
    need wine wine; need wineserver wine
    skip_without_needed
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        # Ended, not only told to end: the next run starts its own.
        wineserver -w 2>/dev/null || true
    fi
    end_case
    ;;
esac
finish "wine prefix"
