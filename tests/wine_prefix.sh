#!/usr/bin/env bash
# The one Wine prefix that the Windows tests share, in WORK_DIR/wineprefix:
# start makes it (before any test runs the program in it, so that Wine's
# first-run chatter stays out of what they check), stop ends its server.
#   wine_prefix.sh start|stop WORK_DIR
set -euo pipefail
# shellcheck source=cases.sh
source "$(dirname "$0")/cases.sh"
export WINEPREFIX=$2/wineprefix
case $1 in
start)
    need wine wine
    skip_without_needed
    rm -rf "$WINEPREFIX"
    mkdir -p "$2"
    # No Mono or Gecko: a console program needs neither, and there is
    # nothing to download them from.
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i >"$2/wineboot.log" 2>&1 ||
        fail "wineboot: $(tail -5 "$2/wineboot.log")"
    [ -d "$WINEPREFIX/drive_c/windows/system32" ] || fail "no prefix was made in $WINEPREFIX"
    # No display here: Wine's null graphics driver, whose windows are held
    # in memory, so that a console of a program's own works as on a
    # desktop.  Its processes end first, so that the next ones start with it.
    WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$2/wineboot.log" 2>&1 ||
        fail "setting the null graphics driver: $(tail -5 "$2/wineboot.log")"
    wineserver -w
    end_case "a Wine prefix in $WINEPREFIX"
    ;;
stop)
    need wine wine
    skip_without_needed
    [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
    end_case
    ;;
esac
finish "wine prefix"
