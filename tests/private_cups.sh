# A CUPS server of the test's own, sourced by the tests that print: cupsd in
# the foreground with its configuration, spool, cache, state and logs in one
# folder, listening on a Unix socket there and nowhere else, so that it never
# meets the machine's print server.  Needs root, as cupsd does.
#
#   start_private_cups DIR   starts it and waits until it answers; exports
#                            CUPS_SERVER so that lp, lpstat and lpadmin talk
#                            to it.  The cupsd ends with the shell that
#                            started it, even one that is killed, unless
#                            private_cups_outlives_caller=1 (for a stand-in
#                            command that starts the server and exits).
#                            With private_cups_localhost=1 it listens on
#                            localhost:631 too, as the machine's server
#                            does, for a test in a network namespace of its
#                            own: lpoptions -l finds a queue's options
#                            there, whatever socket it was told.
#   stop_private_cups DIR    stops the server started in DIR, if it runs.
#   stop_process PID         stops a process and waits until it is gone.
#   job_completed ID         waits for job ID to end; true if it completed.
#
# Files: DIR/cups.sock, DIR/cupsd.pid, DIR/log/error_log (LogLevel debug),
# DIR/out (for file: queues, writable by the filters, which run as lp: the
# folders above DIR must let lp through).  Its queues are saved as soon as
# they change, where CUPS waits half a minute.  A job whose filters fail is
# aborted at once rather than stopping its queue, so that a test sees it
# end instead of waiting out its bound.

start_private_cups() {  # start_private_cups DIR
    local c=$1 pid conf listen_localhost=
    mkdir -p "$c/conf" "$c/spool" "$c/cache" "$c/state" "$c/log" "$c/tmp" "$c/out"
    # The filters run as lp: they must reach the folders they write to.
    chmod 755 "$c" "$c/out"
    chmod 1777 "$c/tmp"
    chown lp "$c/out"
    [ "${private_cups_localhost:-0}" != 1 ] || listen_localhost="Listen localhost:631"
    # The files are written by the shell itself: a process each adds up.
    IFS= read -r -d '' conf <<EOF || true
Listen $c/cups.sock
$listen_localhost
LogLevel debug
MaxLogSize 0
ErrorPolicy abort-job
Browsing Off
DirtyCleanInterval 0
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    printf '%s' "$conf" >"$c/conf/cupsd.conf"
    IFS= read -r -d '' conf <<EOF || true
FileDevice Yes
ServerRoot $c/conf
RequestRoot $c/spool
CacheDir $c/cache
StateDir $c/state
TempDir $c/tmp
ErrorLog $c/log/error_log
AccessLog $c/log/access_log
PageLog $c/log/page_log
SystemGroup root
EOF
    printf '%s' "$conf" >"$c/conf/cups-files.conf"
    if [ "${private_cups_outlives_caller:-0}" = 1 ]; then
        cupsd -f -c "$c/conf/cupsd.conf" -s "$c/conf/cups-files.conf" >"$c/log/cupsd.out" 2>&1 </dev/null &
    else
        # setpriv has the kernel send cupsd SIGTERM when this shell goes.
        setpriv --pdeathsig TERM cupsd -f -c "$c/conf/cupsd.conf" -s "$c/conf/cups-files.conf" \
            >"$c/log/cupsd.out" 2>&1 </dev/null &
    fi
    pid=$!
    echo "$pid" >"$c/cupsd.pid"
    export CUPS_SERVER=$c/cups.sock
    # Started when it answers a request, or failed when it is gone: ten
    # seconds at most.  (lpstat -r only connects, and a connection can be
    # taken before cupsd serves: the next client may then be refused.)
    # Asked once its socket is there; the waits between are reads of a
    # pipe that nobody writes to, rather than a sleep process each.
    [ -p "$c/tick" ] || mkfifo "$c/tick"
    local until=$((SECONDS + 10)) tick
    exec {tick}<>"$c/tick"
    while [ "$SECONDS" -le "$until" ]; do
        if [ -S "$c/cups.sock" ] && lpstat -o >/dev/null 2>&1; then
            exec {tick}<&-
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        read -r -t 0.05 -u "$tick" _ || true
    done
    exec {tick}<&-
    echo "cupsd did not start:"
    cat "$c/log/cupsd.out" "$c/log/error_log" 2>/dev/null | tail -20
    return 1
}

stop_private_cups() {  # stop_private_cups DIR
    local pid
    { read -r pid <"$1/cupsd.pid"; } 2>/dev/null || return 0
    rm -f "$1/cupsd.pid"
    # A child of this shell is reaped by wait; another one (started by a
    # stand-in) is waited for.
    kill "$pid" 2>/dev/null || return 0
    wait "$pid" 2>/dev/null && return 0
    stop_process "$pid"
}

# Stops process PID and waits until it is gone (or a zombie, left for its
# parent to reap), five seconds at most.
stop_process() {  # stop_process PID
    kill "$1" 2>/dev/null || return 0
    local until=$((SECONDS + 5)) stat
    while [ "$SECONDS" -le "$until" ]; do
        # Its state, the field after its name in brackets (which may hold
        # spaces).
        { IFS= read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
        stat=${stat##*) }
        [ "${stat%% *}" != Z ] || return 0
        sleep 0.05
    done
    echo "process $1 did not stop"
}

job_completed() {  # job_completed ID: waits a minute at most
    local until=$((SECONDS + 60))
    while [ "$SECONDS" -le "$until" ]; do
        lpstat -W not-completed -o | grep -q "^$1 " || break
        sleep 0.05
    done
    lpstat -W completed -o | grep -q "^$1 "
}
