#!/usr/bin/env bash
# The documents' commands that need a printer, run exactly as written and in
# document order, in a scratch folder with the built gridleaf first on the
# PATH.  Two sets, as doc_commands.sh's runner_of names them:
#
# queue: the commands that set up a print queue (README.md's "Setting up a
# queue"), checking what each one did: the scheduler's state as lpstat -r
# tells it, the scheduler, the message bus and Avahi started, the test
# printer (ippeveprinter) announced, listed by lpstat -e and driverless, a
# queue made for it with the IPP Everywhere driver and made the default,
# and the page printed on the default queue arriving at the printer, which
# keeps it as a PDF whose grid must render back at 1:1 (check_pdf.sh); then
# the clean-up: no job left, the queue removed and the test printer
# stopped, and nothing left in the copy of the source the commands ran in.
#
# two-sides: the measuring guide's "Printing on both sides", on two test
# printers that this script starts, one that prints one side only and one
# that prints both (ippeveprinter -2), each the default queue of a print
# server of its own, named as the guide's lpoptions command names it.  The
# files are made once, the PDFs checked page by page; then on each printer:
# lpoptions -l lists Duplex only on the two-sided one; a two-sided job
# reaches it as two pages, asked to print them two-sided, while on the
# other it is cancelled, nothing reaching the printer, and lpstat lists it
# with the reason; and -P 1 and -P 2 each reach either printer as one page
# that is the page, with no page range left for the printer to apply.
#
# Nothing here may touch the machine's print server, message bus or Avahi:
# the script runs itself again in mount, network and process namespaces of
# its own (unshare).  There /run is a fresh tmpfs, so the fixed paths of
# dbus and avahi-daemon (/run/dbus/system_bus_socket, /run/avahi-daemon)
# are this test's; so is /etc/cups, where ippeveprinter keeps its TLS key
# and the client tools look for their settings; the network is a loopback
# of its own, so Avahi announces nothing outside.  The scheduler is the
# private one of private_cups.sh.  The script stops every daemon it or the
# commands started, on every way out; the end of its process namespace
# kills whatever might be left.
# Usage: documented_queue.sh queue|two-sides GRIDLEAF GRID_SCALE SOURCE_DIR
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
# shellcheck source=cases.sh
source "$tests/cases.sh"

if [ -z "${GRIDLEAF_QUEUE_ISOLATED:-}" ]; then
    need cupsd cups; need lpadmin cups-client; need lp cups-client; need lpstat cups-client
    need lpoptions cups-client; need driverless cups-filters; need ippeveprinter cups-ipp-utils
    need avahi-daemon avahi-daemon; need avahi-browse avahi-utils; need dbus-daemon dbus
    need dbus-send dbus; need service init-system-helpers; need unshare util-linux; need ip iproute2
    need pdfinfo poppler-utils; need pdftocairo poppler-utils; need img2pdf img2pdf
    skip_without_needed
    if [ "$(id -u)" -ne 0 ] || ! unshare --mount --net --pid --fork true 2>/dev/null; then
        skip "the $mode commands need root and namespaces of their own (unshare)"
        finish "$mode"
    fi
    # If unshare goes, the script is sent SIGTERM and cleans up.
    GRIDLEAF_QUEUE_ISOLATED=1 exec unshare --mount --net --pid --fork --kill-child=TERM --mount-proc \
        bash "$0" "$mode" "$@"
fi

gridleaf=$(realpath "$1")
grid_scale=$(realpath "$2")
source=$(realpath "$3")
# shellcheck source=doc_commands.sh
source "$tests/doc_commands.sh"
# shellcheck source=private_cups.sh
source "$tests/private_cups.sh"
# shellcheck source=check_pdf.sh
source "$tests/check_pdf.sh"

scratch=$(mktemp -d /tmp/gridleaf-queue.XXXXXX)
chmod 755 "$scratch"  # for the filters, which run as lp
printer_pid=
printer_pids=()  # the two-sided commands' printers

cleanup() {
    local pid
    checks_stopped
    [ -z "${user_shell:-}" ] || kill "$user_shell" 2>/dev/null || true
    [ -z "$printer_pid" ] || stop_process "$printer_pid"
    for pid in "${printer_pids[@]}"; do stop_process "$pid"; done
    [ ! -f /run/avahi-daemon/pid ] || stop_process "$(cat /run/avahi-daemon/pid)"
    [ ! -f /run/dbus/pid ] || stop_process "$(cat /run/dbus/pid)"
    stop_private_cups "$scratch/cups" || true
    stop_private_cups "$scratch/cups-one-sided" || true
    stop_private_cups "$scratch/cups-two-sided" || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# As the first process of its namespace the script ignores signals it does
# not handle.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

mount -t tmpfs -o mode=755 tmpfs /run
mount -t tmpfs -o mode=755 tmpfs /etc/cups
mkdir /etc/cups/ssl
ip link set lo up

# The image tools' room, as in the printing test; a minute a command.
ulimit -f $((1 << 20))  # KiB
ulimit -v $((1 << 20))  # KiB
most_seconds=60
# Huge pages for big allocations, as in the printing test.
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1

# Stand-in for service(8), first on the PATH: "service cups start" would
# start the machine's cupsd, on its /etc/cups and spool, so it starts this
# test's private server instead.  Any other service goes to the real
# command, which in these namespaces acts on this test's /run alone.
mkdir -p "$scratch/bin" "$scratch/work" "$scratch/home"
cat >"$scratch/bin/service" <<EOF
#!/usr/bin/env bash
if [ "\$*" = "cups start" ]; then
    source $(printf %q "$tests/private_cups.sh")
    private_cups_outlives_caller=1
    start_private_cups $(printf %q "$scratch/cups")
    exit
fi
exec /usr/sbin/service "\$@"
EOF
chmod +x "$scratch/bin/service"
bounded_copy "$gridleaf" "$scratch/bin"
export PATH=$scratch/bin:$PATH HOME=$scratch/home CUPS_SERVER=$scratch/cups/cups.sock
unset LPDEST PRINTER

# The checks' helpers.
scheduler_running() {
    [ -f "$scratch/cups/cupsd.pid" ] && kill -0 "$(cat "$scratch/cups/cupsd.pid")" 2>/dev/null &&
        lpstat -r 2>/dev/null | grep -qx 'scheduler is running'
}

# The IPP printers announced on this namespace's network, their names one a
# line (avahi-browse escapes a name's spaces as \032).
announced_printers() {
    { avahi-browse -t -p _ipp._tcp 2>/dev/null || true; } | awk -F';' '$1 == "+" {
        name = $4; out = ""
        while (match(name, /\\[0-9][0-9][0-9]/)) {
            out = out substr(name, 1, RSTART - 1) sprintf("%c", substr(name, RSTART + 1, 3) + 0)
            name = substr(name, RSTART + 4)
        }
        print out name }' | sort -u
}

# The list is kept in announced: each look takes avahi-browse a second.
printer_announced() {
    announced=$(announced_printers)
    [ -n "$announced" ]
}

# True once CONDITION (a command) holds, trying for SECONDS, every 50 ms.
wait_for() {  # wait_for SECONDS CONDITION...
    local until=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -le "$until" ]; do
        "$@" && return 0
        sleep 0.05
    done
    "$@"
}

documents_received() {  # the documents the test printer has taken whole, by its log
    local count
    count=$(grep -cE '(Send-Document|Print-Job) successful-ok' "$scratch/printer.log" 2>/dev/null) || true
    echo "${count:-0}"
}

arrived_or_ended() {  # arrived_or_ended JOB: the printer has the page, or the job is over
    [ "$(documents_received)" -gt 0 ] || ! lpstat -W not-completed -o 2>/dev/null | grep -q "^$1 "
}

# True when the server has QUEUE.  Its list of every queue, since lpstat
# asked for one by name that is not there looks for it on the network too,
# for a second.
queue_listed() {  # queue_listed QUEUE
    lpstat -v 2>/dev/null | awk -v queue="$1:" '$1 == "device" && $3 == queue { found = 1 } END { exit !found }'
}

everywhere_model() {  # everywhere_model QUEUE: its driver is made from the printer's answer
    lpoptions -p "$1" 2>/dev/null | grep -q "printer-make-and-model='[^']*IPP Everywhere'"
}

# --- the two-sided commands -------------------------------------------------------
if [ "$mode" = two-sides ]; then
    # The test printers announce themselves, which needs Avahi, on the
    # message bus; started as the README starts them.
    /usr/sbin/service dbus start >"$scratch/dbus.out" 2>&1 || { cat "$scratch/dbus.out"; exit 1; }
    avahi-daemon -D 2>"$scratch/avahi.out" || { cat "$scratch/avahi.out"; exit 1; }

    # Each printer runs this for every document it takes, in place of
    # printing it: it keeps the job's attributes (IPP_SIDES, IPP_PAGE_RANGES
    # ...) beside the document, which -k keeps, and marks it taken whole.
    cat >"$scratch/bin/take-document" <<'EOF'
#!/bin/sh
env | grep '^IPP_' | sort >"$1.job"
EOF
    chmod +x "$scratch/bin/take-document"
    printer_listens() {  # printer_listens PORT
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
    }
    declare -A port_of=([one-sided]=8631 [two-sided]=8632) option_of=([one-sided]='' [two-sided]=-2)
    # Both started at once, then each waited for.
    for printer in one-sided two-sided; do
        mkdir -p "$scratch/$printer"
        # shellcheck disable=SC2086  # the option is one word or none
        ippeveprinter ${option_of[$printer]} -f application/pdf -k -d "$scratch/$printer" -p "${port_of[$printer]}" \
            -c "$scratch/bin/take-document" "Test $printer" >"$scratch/$printer.log" 2>&1 &
        printer_pids+=($!)
    done
    for printer in one-sided two-sided; do
        wait_for 15 printer_listens "${port_of[$printer]}" ||
            { echo "the $printer test printer did not start: $(cat "$scratch/$printer.log")"; exit 1; }
    done

    # The queues' jobs end when the printer has the document (the IPP
    # backend's waitjob=false), rather than a poll of the printer later,
    # which takes a second a job: what the printer does with it is waited
    # for here.
    received() {  # received PRINTER: the documents that PRINTER was sent whole, one a line
        find "$scratch/$1" -maxdepth 1 -name '*.pdf' | sort
    }
    printer_files() {  # printer_files PRINTER: all that PRINTER keeps, one a line
        find "$scratch/$1" -mindepth 1 | sort
    }
    taken() {  # taken DOCUMENT: the printer has run its command on it
        [ -f "$1.job" ]
    }
    job_ended() {  # job_ended JOB
        ! lpstat -W not-completed -o 2>/dev/null | grep -q "^$1 "
    }
    job_status() {  # job_status JOB: its status line in lpstat -l -W completed -o
        lpstat -l -W completed -o 2>/dev/null | awk -v job="$1" '
            $1 == job { found = 1; next }
            found && /^[^ \t]/ { exit }
            found && /Status:/ { sub(/^[ \t]*Status: */, ""); print; exit }'
    }
    cannot_print="Printer cannot print with supplied options."

    mapfile -t commands < <(commands_for two-sides "$source")
    [ "${#commands[@]}" -gt 0 ] || { fail "no two-sided printing commands found in the guide"; end_case; }
    queue=$(printf '%s\n' "${commands[@]}" | sed -n 's/^lpoptions -p \([^ ]*\) -l$/\1/p' | head -n 1)
    [ -n "$queue" ] || { fail "the guide shows no 'lpoptions -p QUEUE -l'"; end_case; queue=myprinter; }
    declare -A paper_of reference_of seen
    mkdir -p "$scratch/work/two-sides"
    cd "$scratch/work/two-sides"
    for printer in one-sided two-sided; do
        cups=$scratch/cups-$printer
        private_cups_localhost=1 start_private_cups "$cups" || { fail "no print server for the $printer printer"; end_case; continue; }
        # The driver is made from the printer's own address; the backend's
        # option (see received) is added to it then.
        if ! { lpadmin -p "$queue" -E -v "ipp://localhost:${port_of[$printer]}/ipp/print" -m everywhere &&
            lpadmin -d "$queue" && wait_for 30 everywhere_model "$queue" &&
            lpadmin -p "$queue" -v "ipp://localhost:${port_of[$printer]}/ipp/print?waitjob=false"; }; then
            fail "no queue $queue for the $printer printer: $(lpoptions -p "$queue" 2>&1)"
            end_case
        fi
        asked_two_sides=()
        n=0
        for command in "${commands[@]}"; do
            n=$((n + 1))
            what="$printer printer, command $n, '$command'"
            # The files are made once.
            case $command in gridleaf* | img2pdf*) [ -z "${seen[$command]:-}" ] || continue ;; esac
            seen[$command]=1
            documents_before=$(received "$printer") printer_files_before=$(printer_files "$printer")
            status=0
            timeout "$most_seconds" bash -c "$command" </dev/null >"$scratch/out" 2>&1 || status=$?
            output=$(cat "$scratch/out")
            [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
            case $command in
            "gridleaf"*" > "*.pbm)
                made=${command##* > }
                arguments=${command%% >*}
                # shellcheck disable=SC2086  # the page's arguments, as words
                "$gridleaf" ${arguments#gridleaf} >"$scratch/reference.pbm" 2>/dev/null || true
                cmp -s "$made" "$scratch/reference.pbm" || fail "$what: $made is not the page"
                ;;
            "img2pdf "*)
                reference='' pages=0 pdf=''
                for word in $command; do
                    case $word in *.pbm) reference=$word pages=$((pages + 1)) ;; *.pdf) pdf=$word ;; esac
                done
                paper=Letter
                [ "$(head -n 2 "$reference" | tail -n 1)" != "4960 7016" ] || paper=A4
                paper_of[$pdf]=$paper reference_of[$pdf]=$reference
                # Checked while the next commands run.
                check_pdf_later "$what" "$pdf" "$paper" "$reference" "$pages"
                ;;
            "lpoptions -p "*" -l")
                if [ "$printer" = two-sided ]; then
                    grep -q '^Duplex/' <<<"$output" || fail "$what lists no Duplex for a printer that prints both sides: $output"
                else
                    ! grep -q '^Duplex' <<<"$output" || fail "$what lists Duplex for a printer that prints one side: $output"
                fi
                grep -q '^PageSize/' <<<"$output" || fail "$what lists no options: $output"
                ;;
            "lp "*)
                job=$(sed -n 's/^request id is \([^ ]*\).*/\1/p' <<<"$output")
                [[ $job == "$queue-"* ]] || fail "$what: job '$job' is not on the default queue $queue"
                wait_for 60 job_ended "$job" || fail "$what: job $job did not end within 60 s"
                printed=
                for word in $command; do case $word in *.pdf) printed=$word ;; esac; done
                new=$(comm -13 <(echo "$documents_before") <(received "$printer"))
                case $command in
                *sides=two-sided-long-edge*)
                    asked_two_sides+=("$job")
                    expected_pages=2
                    if [ "$printer" = one-sided ]; then
                        # Nothing at all, whatever its format.
                        new=$(comm -13 <(echo "$printer_files_before") <(printer_files "$printer"))
                        [ -z "$new" ] || fail "$what: the one-sided printer took it: $new"
                        grep -qF "[Job ${job##*-}] $cannot_print" "$cups/log/error_log" ||
                            fail "$what: the server's log does not say '$cannot_print'"
                        end_case "$what"
                        continue
                    fi
                    ;;
                *" -P "[0-9]*) expected_pages=1 ;;
                *) fail "$what: this test does not know what it should print" ;;
                esac
                if [ "$(grep -c . <<<"$new")" -ne 1 ]; then
                    fail "$what: the printer took $(grep -c . <<<"$new") documents, not one; the server's log ends:"
                    grep -E '^E ' "$cups/log/error_log" | tail -5
                elif ! wait_for 30 taken "$new"; then
                    fail "$what: the printer did not take $new within 30 s: $(tail -5 "$scratch/$printer.log")"
                else
                    new=$new.job
                    sides=$(sed -n 's/^IPP_SIDES=//p' "$new")
                    if [ "$expected_pages" -eq 2 ]; then
                        [ "$sides" = two-sided-long-edge ] || fail "$what: the printer was asked for sides '$sides'"
                    else
                        [[ $sides != two-sided* ]] || fail "$what: one page, but the printer was asked for sides '$sides'"
                    fi
                    ! grep -q '^IPP_PAGE_RANGES=' "$new" ||
                        fail "$what: the printer was given a page range as well: $(grep '^IPP_PAGE_RANGES=' "$new")"
                    check_pdf_later "$what" "${new%.job}" "${paper_of[$printed]:-Letter}" "${reference_of[$printed]:-}" \
                        "$expected_pages"
                fi
                ;;
            "lpstat -l -W completed -o")
                [ "${#asked_two_sides[@]}" -gt 0 ] || fail "$what: the guide shows it before any two-sided job"
                for job in "${asked_two_sides[@]}"; do
                    grep -q "^$job " <<<"$output" || fail "$what does not list $job: $output"
                    reason=$(job_status "$job")
                    if [ "$printer" = one-sided ]; then
                        [ "$reason" = "$cannot_print" ] || fail "$what: $job's status is '$reason', not '$cannot_print'"
                    else
                        [ "$reason" != "$cannot_print" ] || fail "$what: $job, printed, says '$reason'"
                    fi
                done
                ;;
            *)
                fail "$what: this test does not know what it should do"
                ;;
            esac
            end_case_later "$what"
        done
        [ -z "$(lpstat -o 2>/dev/null)" ] || fail "$printer printer: jobs left: $(lpstat -o 2>&1)"
        end_case "$printer printer: no job left"
        stop_private_cups "$cups"
    done
    # Each kind of command is there to be run.
    for kind in "lpoptions -p * -l" "lp * sides=two-sided-long-edge *" "lpstat -l -W completed -o" "lp * -P 1 *" "lp * -P 2 *"; do
        printf '%s\n' "${commands[@]}" | grep -qx -- "$(sed 's/[.]/\\./g; s/\*/.*/g' <<<"$kind")" ||
            fail "the guide's two-sided printing has no '$kind'"
    done
    end_case "the guide shows every step of two-sided printing"
    checks_settled
    finish two-sides
fi

# --- the commands ---------------------------------------------------------------
# One shell runs them all, one after another, as a user's terminal would:
# a job that one command starts in the background is there for a later one
# (kill %1).  It runs in a copy of the source, which the commands must
# leave as they found it.  Each command goes to the shell as a file that it
# sources, with its output to out-N; the shell then writes its status and
# the last background job's id to status-N, and N to a pipe that this
# script waits on.
copy_source "$source" "$scratch/work/gridleaf"
cd "$scratch/work/gridleaf"
files_before=$(find . \( -type f -printf "%p %s %T@\n" \) -o -printf "%p\n" | sort)
mkfifo "$scratch/shell-input" "$scratch/ended"
exec 4<>"$scratch/ended"
bash <"$scratch/shell-input" 4>&- &
user_shell=$!
exec 3>"$scratch/shell-input"
# True once the shell says command N has ended, within $most_seconds;
# false at once if the shell is gone.
command_ended() {  # command_ended N
    local until=$((SECONDS + most_seconds)) line
    while [ "$SECONDS" -le "$until" ]; do
        if read -r -t 0.5 -u 4 line; then
            [ "$line" != "$1" ] || return 0
        elif ! kill -0 "$user_shell" 2>/dev/null; then
            return 1
        fi
    done
    return 1
}
driverless_uris= printer= printer_folder=
n=0
while IFS= read -r command; do
    n=$((n + 1))
    what="command $n, '$command'"
    printf '%s\n' "$command" >"$scratch/command-$n"
    printf '. %q </dev/null >%q 2>&1; echo "$? $!" >%q && mv %q %q; echo %s >%q\n' "$scratch/command-$n" \
        "$scratch/out-$n" "$scratch/status-$n.new" "$scratch/status-$n.new" "$scratch/status-$n" "$n" "$scratch/ended" >&3
    if ! command_ended "$n" || [ ! -f "$scratch/status-$n" ]; then
        fail "$what did not end within $most_seconds s: $(tail -5 "$scratch/out-$n")"
        end_case "$what"
        break
    fi
    read -r status background <"$scratch/status-$n"
    output=$(cat "$scratch/out-$n")
    case $command in
    "lpstat -r")
        # Its answer is the scheduler's state, whichever it is.
        if scheduler_running; then expected="scheduler is running"; else expected="scheduler is not running"; fi
        [ "$output" = "$expected" ] || fail "$what said '$output', not '$expected'"
        ;;
    "service cups start")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        scheduler_running || fail "$what: the scheduler is not running"
        ;;
    "service dbus start")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetId >/dev/null 2>&1 || fail "$what: no message bus answers"
        ;;
    "avahi-daemon "*)
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        avahi-daemon --check 2>/dev/null || fail "$what: avahi-daemon is not running"
        dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState \
            >/dev/null 2>&1 || fail "$what: Avahi does not answer on the message bus"
        ;;
    "ippeveprinter "*)
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        printer_pid=$background
        # Its log, where the command sends it.
        printer_log=$(sed -n 's/.* >\([^ ]*\) 2>&1 &$/\1/p' <<<"$command")
        printer_log=${printer_log/#\~/$HOME}
        ln -sf "${printer_log:-$scratch/out-$n}" "$scratch/printer.log"
        if [ -z "$printer_pid" ] || ! kill -0 "$printer_pid" 2>/dev/null; then
            fail "$what: the printer is not running: $output"
        elif ! wait_for 15 printer_announced; then
            fail "$what: the printer was not announced: $(cat "$scratch/printer.log")"
        fi
        printer=$(head -n 1 <<<"${announced:-}")
        printer_folder=$(sed -n 's/.* -d \([^ ]*\) .*/\1/p' <<<"$command")
        printer_folder=${printer_folder/#\~/$HOME}
        ;;
    "lpstat -e")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        # Every queue, and the printer under the name CUPS gives it.
        [ -n "$printer" ] || fail "$what: no printer was announced to look for"
        for queue in $(lpstat -v 2>/dev/null | sed -n 's/^device for \([^:]*\):.*/\1/p') "${printer//[^[:alnum:]]/_}"; do
            grep -qx -- "$queue" <<<"$output" || fail "$what does not list '$queue': '$output'"
        done
        ;;
    "driverless")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        driverless_uris=$output
        # The printer's name as a URI writes it: spaces as %20.
        grep -qE "^ipps?://${printer// /%20}\._ipps?\._tcp\.local/\$" <<<"$output" ||
            fail "$what does not list the printer '$printer': '$output'"
        ;;
    "lpadmin -p "*" -m everywhere")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        queue=$(sed -n 's/^lpadmin -p \([^ ]*\) .*/\1/p' <<<"$command")
        # The test printer's address, which the README picks by its name.
        uri=$(grep -m 1 "^ipps\?://${printer// /%20}\._ipps\?\._tcp\.local/\$" <<<"$driverless_uris")
        # The scheduler makes the queue's driver after lpadmin returns: the
        # README's next command waits for it.
        lpstat -v "$queue" 2>/dev/null | grep -qxF "device for $queue: $uri" ||
            fail "$what: the queue's device is not $uri: $(lpstat -v "$queue" 2>&1)"
        lpstat -p "$queue" 2>/dev/null | grep -q ' enabled since ' ||
            fail "$what: the queue is not enabled: $(lpstat -p "$queue" 2>&1)"
        lpstat -a "$queue" 2>/dev/null | grep -q ' accepting requests ' ||
            fail "$what: the queue takes no jobs: $(lpstat -a "$queue" 2>&1)"
        ;;
    "until lpoptions -p "*)
        # Once it ends, the queue has its driver: a job sent before then
        # goes to the printer unconverted, which may refuse it.
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        everywhere_model "$queue" || fail "$what: no IPP Everywhere driver: $(lpoptions -p "$queue" 2>&1)"
        driver_awaited=$queue
        ;;
    "lpadmin -d "*)
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        queue=${command#lpadmin -d }
        [ "$(lpstat -d 2>&1)" = "system default destination: $queue" ] || fail "$what: $(lpstat -d 2>&1)"
        ;;
    "gridleaf"*"| lp "*)
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        default=$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p') || true
        job=$(sed -n 's/^request id is \([^ ]*\).*/\1/p' <<<"$output")
        [[ $job == "$default-"* ]] || fail "$what: job '$job' is not on the default queue '$default'"
        # Printed at once after lpadmin, a job may reach the printer before
        # the queue has its driver, and be refused one time in several.
        [ "${driver_awaited:-}" = "$default" ] || fail "$what: the README prints before waiting for the queue's driver"
        # Printed when the printer has the whole document, which it keeps
        # as a file; it "prints" it for 5 to 15 s more, which this does not
        # wait for.  A job whose document the printer refused just ends.
        wait_for 60 arrived_or_ended "$job" || true
        printed=$(find "${printer_folder:-.}" -maxdepth 1 -name '*.pdf' | head -n 1)
        if [ "$(documents_received)" -eq 0 ]; then
            fail "$what: nothing reached the printer; the server's log ends:"
            grep -E '^E |\[Job [0-9]+\] (File of type|Send-Document)' "$scratch/cups/log/error_log" | tail -8
        elif [ -z "$printed" ]; then
            fail "$what: the printer kept no PDF in '${printer_folder:-.}'"
        else
            reference=$scratch/reference-$n.pbm
            bash -c "${command%%|*} >'$reference'"
            paper=Letter
            [[ $command == "gridleaf -a4"* ]] && paper=A4
            # Checked while the clean-up runs.
            check_pdf_later "$what" "$printed" "$paper" "$reference"
        fi
        ;;
    "mkdir -p "*)
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        ;;
    "cancel -a")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        [ -z "$(lpstat -o 2>/dev/null)" ] || fail "$what left jobs: $(lpstat -o 2>&1)"
        ;;
    "lpadmin -x "*)
        # CUPS 2.4.2 (Debian 12) ends its scheduler with "free(): invalid
        # pointer" as it removes an IPP Everywhere queue, after it has
        # removed it; lpadmin then fails with "lpadmin: Success", and the
        # README starts the scheduler again.  That failure passes, and no
        # other.  The private server saves its queues at once
        # (DirtyCleanInterval 0), as CUPS does half a minute after a
        # change, so the queue comes back then, and the README's next
        # command must remove it.
        removed_queue=${command#lpadmin -x }
        if [ "$status" -ne 0 ] && ! { [ "$output" = "lpadmin: Success" ] && ! scheduler_running; }; then
            fail "$what: exit status $status: $output"
        elif [ "$status" -eq 0 ] && queue_listed "$removed_queue"; then
            fail "$what: the queue is still there: $(lpstat -v "$removed_queue" 2>&1)"
        fi
        ;;
    "if lpstat -v "*"; then lpadmin -x "*"; fi")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        scheduler_running || fail "$what: the scheduler is not running"
        ! queue_listed "$removed_queue" ||
            fail "$what: the queue is still there: $(lpstat -v "$removed_queue" 2>&1)"
        ;;
    "kill %1")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        printer_gone() { ! kill -0 "$printer_pid" 2>/dev/null; }
        if [ -z "$printer_pid" ] || ! wait_for 10 printer_gone; then
            fail "$what: the test printer ($printer_pid) is still running"
        fi
        ;;
    *)
        fail "$what: this test does not know what it should do"
        ;;
    esac
    end_case_later "$what"
done < <(commands_for queue "$source")
exec 3>&- 4>&-
checks_settled

# What the section leaves: nothing in the copy, no test printer, no
# queue of its own.
left=$(diff <(echo "$files_before") <(find . \( -type f -printf "%p %s %T@\n" \) -o -printf "%p\n" | sort)) || true
[ -z "$left" ] || fail "the commands changed the copy of the source: $left"
[ -z "$printer_pid" ] || ! kill -0 "$printer_pid" 2>/dev/null || fail "the test printer still runs"
[ -n "${removed_queue:-}" ] || fail "the commands remove no queue"
! queue_listed "${removed_queue:-}" || fail "the queue ${removed_queue:-} is still there"
scheduler_running || fail "the commands leave the scheduler stopped"
end_case "the copy of the source as it was, no test printer or queue left, the scheduler running"

[ "$n" -gt 0 ] || { fail "no queue command found in the documents"; end_case; }
finish queue
