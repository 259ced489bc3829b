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
#
# both: the two sets at once, each in namespaces of its own as above: the
# queue's commands mostly wait (for the printer's announcement, for
# driverless, for the queue's driver), and the two-sided ones compute.
# Each line of a set is shown as it comes, named by its set ("[queue] ",
# after "FAIL: " or "SKIP: " where a line starts so); the test fails when
# either set fails, and is skipped when either is and none fails.
# Usage: documented_queue.sh queue|two-sides|both GRIDLEAF GRID_SCALE SOURCE_DIR
set -euo pipefail
case $0 in */*) tests=${0%/*} ;; *) tests=. ;; esac
tests=$(cd "$tests" && pwd)
mode=$1
shift
# shellcheck source=cases.sh
source "$tests/cases.sh"

# Runs both sets at once, showing their lines as they come; exits with the
# status of the whole.
run_both() {  # run_both GRIDLEAF GRID_SCALE SOURCE_DIR
    local dir part fd line status niceness failures=0 skips=0
    local -A pid_of fd_of partial_of
    dir=$(mktemp -d /tmp/gridleaf-queues.XXXXXX)
    # shellcheck disable=SC2064  # the folder is known now
    trap "for pid in \${pid_of[@]}; do kill \$pid 2>/dev/null || true; done; rm -rf '$dir'" EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    trap 'exit 129' HUP
    mkfifo "$dir/tick"
    exec 7<>"$dir/tick"  # nobody writes to it: read -t on it waits
    for part in queue two-sides; do
        : >"$dir/$part.out"
        # If unshare goes, the set is sent SIGTERM and cleans up.  The
        # two-sided set, which computes, yields to the queue's, whose
        # README commands look printers up against the clock (lpstat -e,
        # driverless).
        niceness=0
        [ "$part" = queue ] || niceness=10
        GRIDLEAF_QUEUE_ISOLATED=1 nice -n "$niceness" unshare --mount --net --pid --fork --kill-child=TERM \
            --mount-proc bash "$0" "$part" "$@" </dev/null >"$dir/$part.out" 2>&1 &
        pid_of[$part]=$!
        exec {fd}<"$dir/$part.out"
        fd_of[$part]=$fd
    done
    show_lines() {  # show_lines PART: the lines PART has written whole since the last call
        local text
        while IFS= read -r -u "${fd_of[$1]}" text; do
            text=${partial_of[$1]:-}$text
            partial_of[$1]=
            case $text in
            "FAIL: "* | "SKIP: "*) printf '%s [%s] %s\n' "${text%%: *}:" "$1" "${text#*: }" ;;
            *) printf '[%s] %s\n' "$1" "$text" ;;
            esac
        done
        partial_of[$1]=${partial_of[$1]:-}$text
    }
    while :; do
        status=0
        for part in queue two-sides; do
            show_lines "$part"
            ! kill -0 "${pid_of[$part]}" 2>/dev/null || status=1
        done
        [ "$status" -eq 1 ] || break
        read -r -t 0.2 -u 7 line || true
    done
    for part in queue two-sides; do
        show_lines "$part"
        [ -z "${partial_of[$part]}" ] || printf '[%s] %s\n' "$part" "${partial_of[$part]}"
        status=0
        wait "${pid_of[$part]}" || status=$?
        unset "pid_of[$part]"
        case $status in
        0) ;;
        "${GRIDLEAF_SKIPPED:-77}") skips=$((skips + 1)) ;;
        *)
            echo "FAIL: [$part] the $part commands ended with status $status"
            failures=$((failures + 1))
            ;;
        esac
    done
    echo "queue and two-sides: $((2 - failures - skips)) sets passed, $failures failed, $skips skipped"
    [ "$failures" -eq 0 ] || exit 1
    [ "$skips" -eq 0 ] || exit "${GRIDLEAF_SKIPPED:-77}"
    exit 0
}

if [ -z "${GRIDLEAF_QUEUE_ISOLATED:-}" ]; then
    need cupsd cups; need lpadmin cups-client; need lp cups-client; need lpstat cups-client
    need lpoptions cups-client; need driverless cups-filters; need ippeveprinter cups-ipp-utils
    need avahi-daemon avahi-daemon; need avahi-browse avahi-utils; need dbus-daemon dbus
    need dbus-send dbus; need service init-system-helpers; need unshare util-linux; need ip iproute2
    need pdfinfo poppler-utils; need pdftocairo poppler-utils; need img2pdf img2pdf
    skip_without_needed
    if [ "$EUID" -ne 0 ] || ! unshare --mount --net --pid --fork true 2>/dev/null; then
        skip "the ${mode/both/queue and two-sided} commands need root and namespaces of their own (unshare)"
        finish "${mode/both/queue and two-sides}"
    fi
    [ "$mode" != both ] || run_both "$@"
    # If unshare goes, the script is sent SIGTERM and cleans up.
    GRIDLEAF_QUEUE_ISOLATED=1 exec unshare --mount --net --pid --fork --kill-child=TERM --mount-proc \
        bash "$0" "$mode" "$@"
fi

{ read -r gridleaf && read -r grid_scale && read -r source; } < <(realpath "$1" "$2" "$3")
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
    local pid daemon
    checks_stopped
    [ -z "${user_shell:-}" ] || kill "$user_shell" 2>/dev/null || true
    [ -z "$printer_pid" ] || stop_process "$printer_pid"
    for pid in "${printer_pids[@]}"; do stop_process "$pid"; done
    for daemon in /run/avahi-daemon/pid /run/dbus/pid; do
        [ ! -f "$daemon" ] || { read -r pid <"$daemon" && stop_process "$pid"; } || true
    done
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

# Writes its standard input (a here-document) to FILE, with no process.
write_file() {  # write_file FILE
    local text
    IFS= read -r -d '' text || true
    printf '%s' "$text" >"$1"
}

# Puts FILE's text in the variable NAME, less its trailing newlines, as
# $(cat FILE) would, with no process.
slurp() {  # slurp NAME FILE
    local -n slurp_into=$1
    slurp_into=
    [ ! -f "$2" ] || IFS= read -r -d '' slurp_into <"$2" || true
    while [[ $slurp_into == *$'\n' ]]; do slurp_into=${slurp_into%$'\n'}; done
}

# Runs COMMAND with its output in the variable NAME, as
# NAME=$(COMMAND 2>/dev/null) would, with one process instead of two; its
# status is COMMAND's.
capture() {  # capture NAME COMMAND...
    local capture_name=$1 capture_status=0
    shift
    "$@" >"$scratch/captured" 2>/dev/null </dev/null || capture_status=$?
    slurp "$capture_name" "$scratch/captured"
    return "$capture_status"
}

# The job id in lp's answer.
request_id=$'(^|\n)request id is ([^ \n]*)'

has_line() {  # has_line TEXT LINE: LINE is one of TEXT's lines, whole
    [[ $'\n'$1$'\n' == *$'\n'"$2"$'\n'* ]]
}

# Stand-in for service(8), first on the PATH: "service cups start" would
# start the machine's cupsd, on its /etc/cups and spool, so it starts this
# test's private server instead.  Any other service goes to the real
# command, which in these namespaces acts on this test's /run alone.
mkdir -p "$scratch/bin" "$scratch/work" "$scratch/home"
printf -v quoted_cups_script %q "$tests/private_cups.sh"
printf -v quoted_cups %q "$scratch/cups"
printf -v quoted_events %q "$scratch/events"
write_file "$scratch/bin/service" <<EOF
#!/usr/bin/env bash
if [ "\$*" = "cups start" ]; then
    source $quoted_cups_script
    private_cups_outlives_caller=1
    start_private_cups $quoted_cups
    exit
fi
exec /usr/sbin/service "\$@"
EOF
# Each printer of the two-sided commands runs this for every document it
# takes, in place of printing it: it keeps the job's attributes (IPP_SIDES,
# IPP_PAGE_RANGES ...) beside the document, which -k keeps, and then names
# the document on the events pipe, which wakes this script.  The attributes
# are renamed into place whole: the script takes the file's being there as
# the printer's having run this.
write_file "$scratch/bin/take-document" <<EOF
#!/bin/bash
for name in "\${!IPP_@}"; do printf '%s=%s\n' "\$name" "\${!name}"; done >"\$1.job-writing"
mv -- "\$1.job-writing" "\$1.job"
echo "\$1" >$quoted_events
EOF
chmod +x "$scratch/bin/service" "$scratch/bin/take-document"
bounded_copy "$gridleaf" "$scratch/bin"
export PATH=$scratch/bin:$PATH HOME=$scratch/home CUPS_SERVER=$scratch/cups/cups.sock
unset LPDEST PRINTER
# What the script waits on: nobody else keeps it open, so a read waits
# until a printer names a document there, or its time is up.
mkfifo "$scratch/events" "$scratch/shell-input" "$scratch/ended"
exec 5<>"$scratch/events"

# The checks' helpers.
scheduler_running() {
    local pid answer
    [ -f "$scratch/cups/cupsd.pid" ] && read -r pid <"$scratch/cups/cupsd.pid" && kill -0 "$pid" 2>/dev/null &&
        capture answer lpstat -r && has_line "$answer" 'scheduler is running'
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

# True once CONDITION (a command) holds, trying for SECONDS: again each time
# a printer takes a document, and every 50 ms.
wait_for() {  # wait_for SECONDS CONDITION...
    local until=$((SECONDS + $1))
    shift
    wait_turn=0
    while [ "$SECONDS" -le "$until" ]; do
        "$@" && return 0
        read -r -t 0.05 -u 5 _ || true
        wait_turn=$((wait_turn + 1))
    done
    "$@"
}

# The documents the test printer has taken whole, by its log, in
# documents_received.
count_documents_received() {
    local line
    documents_received=0
    [ -f "$scratch/printer.log" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        if [[ $line =~ (Send-Document|Print-Job)\ successful-ok ]]; then
            documents_received=$((documents_received + 1))
        fi
    done <"$scratch/printer.log"
}

job_listed() {  # job_listed JOB LISTING: a line of LISTING (lpstat -o's) is JOB's
    [[ $'\n'$2 == *$'\n'"$1 "* ]]
}

arrived_or_ended() {  # arrived_or_ended JOB: the printer has the page, or the job is over
    local jobs=
    count_documents_received
    [ "$documents_received" -gt 0 ] && return 0
    capture jobs lpstat -W not-completed -o || true
    ! job_listed "$1" "$jobs"
}

# True when the server has QUEUE.  Its list of every queue, since lpstat
# asked for one by name that is not there looks for it on the network too,
# for a second.
queue_listed() {  # queue_listed QUEUE
    local devices line
    capture devices lpstat -v || true
    while IFS= read -r line; do
        [[ $line != "device for $1: "* ]] || return 0
    done <<<"$devices"
    return 1
}

everywhere_model() {  # everywhere_model QUEUE: its driver is made from the printer's answer
    local options
    capture options lpoptions -p "$1" || true
    [[ $options =~ printer-make-and-model=\'[^\']*IPP\ Everywhere\' ]]
}

# One shell runs the documents' commands, one after another, as a user's
# terminal would: a job that one command starts in the background is there
# for a later one (kill %1).  Each command goes to the shell as a file that
# it sources, with its output to out-K; the shell then writes K, its status
# and the last background job's id to a pipe that this script waits on.
start_user_shell() {
    exec 4<>"$scratch/ended"
    bash <"$scratch/shell-input" 4>&- 5>&- &
    user_shell=$!
    exec 3>"$scratch/shell-input"
}
stop_user_shell() {  # told to end: a check started meanwhile may hold its input open
    echo exit >&3
    exec 3>&-
    wait "$user_shell" 2>/dev/null || true
    user_shell=
}
runs=0
# Runs COMMAND there and sets status, background (the last background job's
# id, if any) and output (both its streams).  False, at once if the shell
# is gone, if it did not end within $most_seconds.
run_command() {  # run_command COMMAND
    local until=$((SECONDS + most_seconds)) line pending=
    runs=$((runs + 1))
    printf '%s\n' "$1" >"$scratch/command-$runs"
    printf '. %q </dev/null >%q 2>&1; echo "%s $? $!" >%q\n' "$scratch/command-$runs" "$scratch/out-$runs" \
        "$runs" "$scratch/ended" >&3
    status= background= output=
    while [ "$SECONDS" -le "$until" ]; do
        if IFS= read -r -t 0.5 -u 4 line; then
            line=$pending$line pending=
            if [[ $line == "$runs "* ]]; then
                line=${line#* }
                status=${line%% *} background=${line#* }
                slurp output "$scratch/out-$runs"
                return 0
            fi
        else
            # A time out can cut a line that was being read: its start is
            # kept for the next read.
            pending+=$line
            kill -0 "$user_shell" 2>/dev/null || break
        fi
    done
    slurp output "$scratch/out-$runs"
    return 1
}

# --- the two-sided commands -------------------------------------------------------
if [ "$mode" = two-sides ]; then
    # The test printers announce themselves, which needs Avahi, on the
    # message bus; started as the README starts them.
    /usr/sbin/service dbus start >"$scratch/dbus.out" 2>&1 || { cat "$scratch/dbus.out"; exit 1; }
    avahi-daemon -D 2>"$scratch/avahi.out" || { cat "$scratch/avahi.out"; exit 1; }

    printer_listens() {  # printer_listens PORT
        local probe
        { exec {probe}<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null && exec {probe}>&-
    }
    declare -A port_of=([one-sided]=8631 [two-sided]=8632) option_of=([one-sided]='' [two-sided]=-2)
    # Both started at once, then each waited for.
    mkdir "$scratch/one-sided" "$scratch/two-sided"
    for printer in one-sided two-sided; do
        # shellcheck disable=SC2086  # the option is one word or none
        ippeveprinter ${option_of[$printer]} -f application/pdf -k -d "$scratch/$printer" -p "${port_of[$printer]}" \
            -c "$scratch/bin/take-document" "Test $printer" >"$scratch/$printer.log" 2>&1 5>&- &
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
    # The files under DIR, or those that match PATTERN there, sorted, in the
    # array NAME.
    files_in() {  # files_in NAME DIR [PATTERN]
        local -n files_into=$1
        shopt -s nullglob dotglob globstar
        if [ -n "${3:-}" ]; then files_into=("$2"/$3); else files_into=("$2"/**); fi
        shopt -u nullglob dotglob globstar
    }
    # The items of the array AFTER that the array BEFORE lacks, in the array NAME.
    added() {  # added NAME BEFORE AFTER
        local -n added_into=$1 added_before=$2 added_after=$3
        local -A had=()
        local item
        for item in "${added_before[@]}"; do had[$item]=1; done
        added_into=()
        for item in "${added_after[@]}"; do [ -n "${had[$item]:-}" ] || added_into+=("$item"); done
    }
    taken() {  # taken DOCUMENT: the printer has run its command on it
        [ -f "$1.job" ]
    }
    # The server's log, read as it grows (fd 6): which jobs it says are
    # over, and which it could not print.
    declare -A job_over cannot_print_job
    follow_log() {
        local line
        while IFS= read -r -u 6 line; do
            line=$log_partial$line log_partial=
            case $line in
            *"] Job completed."* | *"] Job canceled"* | *"] Job aborted"* | *"] $cannot_print"*)
                if [[ $line =~ \[Job\ ([0-9]+)\]\ (.*) ]]; then
                    if [ "${BASH_REMATCH[2]}" = "$cannot_print" ]; then
                        cannot_print_job[${BASH_REMATCH[1]}]=1
                    else
                        job_over[${BASH_REMATCH[1]}]=1
                    fi
                fi
                ;;
            esac
        done
        log_partial+=$line
    }
    # JOB is not among the jobs not completed, as lpstat says: asked once
    # the server's log says it is over, and every second whatever it says.
    job_ended() {  # job_ended JOB
        local jobs=
        follow_log
        if [ -z "${job_over[${1##*-}]:-}" ] && { [ "$wait_turn" -eq 0 ] || [ $((wait_turn % 20)) -ne 0 ]; }; then
            return 1
        fi
        capture jobs lpstat -W not-completed -o || true
        ! job_listed "$1" "$jobs"
    }
    # JOB's status in LISTING, lpstat -l -o's, in job_reason.
    job_status() {  # job_status JOB LISTING
        local line found=0
        job_reason=
        while IFS= read -r line; do
            if [ "$found" -eq 0 ]; then
                [[ $line =~ ^[[:space:]]*([^[:space:]]+) && ${BASH_REMATCH[1]} == "$1" ]] && found=1
            elif [[ $line =~ ^[^[:blank:]] ]]; then
                break
            elif [[ $line == *Status:* ]]; then
                if [[ $line =~ ^[[:blank:]]*Status:\ *(.*)$ ]]; then job_reason=${BASH_REMATCH[1]}; else job_reason=$line; fi
                break
            fi
        done <<<"$2"
    }
    cannot_print="Printer cannot print with supplied options."

    # The one-sided printer's page ranges reach the two-sided printer as the
    # same document but for its identifier: rendered once for both
    # (check_pdf.sh).  The pages the commands write are not written again.
    same_pdfs_once=1

    mapfile -t commands < <(commands_for two-sides "$source")
    [ "${#commands[@]}" -gt 0 ] || { fail "no two-sided printing commands found in the guide"; end_case; }
    queue=
    for command in "${commands[@]}"; do
        if [[ $command =~ ^lpoptions\ -p\ ([^ ]*)\ -l$ ]]; then queue=${BASH_REMATCH[1]}; break; fi
    done
    [ -n "$queue" ] || { fail "the guide shows no 'lpoptions -p QUEUE -l'"; end_case; queue=myprinter; }
    declare -A paper_of reference_of seen
    mkdir -p "$scratch/work/two-sides"
    cd "$scratch/work/two-sides"
    for printer in one-sided two-sided; do
        cups=$scratch/cups-$printer
        private_cups_localhost=1 start_private_cups "$cups" || { fail "no print server for the $printer printer"; end_case; continue; }
        exec 6<"$cups/log/error_log"
        log_partial= job_over=() cannot_print_job=()
        # The driver is made from the printer's own address; the backend's
        # option (see above) is added to it then.
        if ! { lpadmin -p "$queue" -E -v "ipp://localhost:${port_of[$printer]}/ipp/print" -m everywhere &&
            lpadmin -d "$queue" && wait_for 30 everywhere_model "$queue" &&
            lpadmin -p "$queue" -v "ipp://localhost:${port_of[$printer]}/ipp/print?waitjob=false"; }; then
            fail "no queue $queue for the $printer printer: $(lpoptions -p "$queue" 2>&1)"
            end_case
        fi
        start_user_shell
        asked_two_sides=()
        n=0
        for command in "${commands[@]}"; do
            n=$((n + 1))
            what="$printer printer, command $n, '$command'"
            # The files are made once.
            case $command in gridleaf* | img2pdf*) [ -z "${seen[$command]:-}" ] || continue ;; esac
            seen[$command]=1
            files_in documents_before "$scratch/$printer" '*.pdf'
            files_in printer_files_before "$scratch/$printer"
            if ! run_command "$command"; then
                fail "$what did not end within $most_seconds s: $output"
                end_case "$what"
                break
            fi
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
                paper=Letter size=
                [ ! -f "$reference" ] || { read -r _ && read -r size; } <"$reference" || true
                [ "$size" != "4960 7016" ] || paper=A4
                paper_of[$pdf]=$paper reference_of[$pdf]=$reference
                # Checked while the next commands run.
                check_pdf_later "$what" "$pdf" "$paper" "$reference" "$pages"
                ;;
            "lpoptions -p "*" -l")
                if [ "$printer" = two-sided ]; then
                    [[ $'\n'$output == *$'\n'Duplex/* ]] ||
                        fail "$what lists no Duplex for a printer that prints both sides: $output"
                else
                    [[ $'\n'$output != *$'\n'Duplex* ]] ||
                        fail "$what lists Duplex for a printer that prints one side: $output"
                fi
                [[ $'\n'$output == *$'\n'PageSize/* ]] || fail "$what lists no options: $output"
                ;;
            "lp "*)
                job=
                [[ ! $output =~ $request_id ]] || job=${BASH_REMATCH[2]}
                [[ $job == "$queue-"* ]] || fail "$what: job '$job' is not on the default queue $queue"
                wait_for 60 job_ended "$job" || fail "$what: job $job did not end within 60 s"
                printed=
                for word in $command; do case $word in *.pdf) printed=$word ;; esac; done
                files_in documents_after "$scratch/$printer" '*.pdf'
                added new documents_before documents_after
                case $command in
                *sides=two-sided-long-edge*)
                    asked_two_sides+=("$job")
                    expected_pages=2
                    if [ "$printer" = one-sided ]; then
                        # Nothing at all, whatever its format.
                        files_in printer_files_after "$scratch/$printer"
                        added new printer_files_before printer_files_after
                        [ "${#new[@]}" -eq 0 ] || fail "$what: the one-sided printer took it: ${new[*]}"
                        follow_log
                        [ -n "${cannot_print_job[${job##*-}]:-}" ] ||
                            fail "$what: the server's log does not say '$cannot_print'"
                        end_case "$what"
                        continue
                    fi
                    ;;
                *" -P "[0-9]*) expected_pages=1 ;;
                *) fail "$what: this test does not know what it should print" ;;
                esac
                if [ "${#new[@]}" -ne 1 ]; then
                    fail "$what: the printer took ${#new[@]} documents, not one; the server's log ends:"
                    grep -E '^E ' "$cups/log/error_log" | tail -5
                elif ! wait_for 30 taken "${new[0]}"; then
                    fail "$what: the printer did not take ${new[0]} within 30 s: $(tail -5 "$scratch/$printer.log")"
                else
                    sides= page_ranges=
                    while IFS= read -r line; do
                        case $line in
                        IPP_SIDES=*) sides=${line#IPP_SIDES=} ;;
                        IPP_PAGE_RANGES=*) page_ranges=$line ;;
                        esac
                    done <"${new[0]}.job"
                    if [ "$expected_pages" -eq 2 ]; then
                        [ "$sides" = two-sided-long-edge ] || fail "$what: the printer was asked for sides '$sides'"
                    else
                        [[ $sides != two-sided* ]] || fail "$what: one page, but the printer was asked for sides '$sides'"
                    fi
                    [ -z "$page_ranges" ] || fail "$what: the printer was given a page range as well: $page_ranges"
                    check_pdf_later "$what" "${new[0]}" "${paper_of[$printed]:-Letter}" "${reference_of[$printed]:-}" \
                        "$expected_pages"
                fi
                ;;
            "lpstat -l -W completed -o")
                [ "${#asked_two_sides[@]}" -gt 0 ] || fail "$what: the guide shows it before any two-sided job"
                for job in "${asked_two_sides[@]}"; do
                    job_listed "$job" "$output" || fail "$what does not list $job: $output"
                    job_status "$job" "$output"
                    if [ "$printer" = one-sided ]; then
                        [ "$job_reason" = "$cannot_print" ] ||
                            fail "$what: $job's status is '$job_reason', not '$cannot_print'"
                    else
                        [ "$job_reason" != "$cannot_print" ] || fail "$what: $job, printed, says '$job_reason'"
                    fi
                done
                ;;
            *)
                fail "$what: this test does not know what it should do"
                ;;
            esac
            end_case_later "$what"
        done
        stop_user_shell
        capture left lpstat -o || true
        [ -z "$left" ] || fail "$printer printer: jobs left: $(lpstat -o 2>&1)"
        end_case "$printer printer: no job left"
        exec 6<&-
        stop_private_cups "$cups"
    done
    # Each kind of command is there to be run.
    for kind in "lpoptions -p * -l" "lp * sides=two-sided-long-edge *" "lpstat -l -W completed -o" "lp * -P 1 *" "lp * -P 2 *"; do
        found=0
        for command in "${commands[@]}"; do
            # shellcheck disable=SC2053  # the kind is a pattern
            if [[ $command == $kind ]]; then found=1; break; fi
        done
        [ "$found" -eq 1 ] || fail "the guide's two-sided printing has no '$kind'"
    done
    end_case "the guide shows every step of two-sided printing"
    checks_settled
    finish two-sides
fi

# --- the commands ---------------------------------------------------------------
# One shell runs them all (run_command), in a copy of the source, which the
# commands must leave as they found it.
copy_source "$source" "$scratch/work/gridleaf"
cd "$scratch/work/gridleaf"
files_before=$(find . \( -type f -printf "%p %s %T@\n" \) -o -printf "%p\n" | sort)
start_user_shell
driverless_uris= printer= printer_folder=
n=0
while IFS= read -r command; do
    n=$((n + 1))
    what="command $n, '$command'"
    if ! run_command "$command"; then
        fail "$what did not end within $most_seconds s: $(tail -5 "$scratch/out-$runs")"
        end_case "$what"
        break
    fi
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
        printer_log=
        [[ ! $command =~ \ \>([^ ]*)\ 2\>\&1\ \&$ ]] || printer_log=${BASH_REMATCH[1]}
        printer_log=${printer_log/#\~/$HOME}
        ln -sf "${printer_log:-$scratch/out-$runs}" "$scratch/printer.log"
        if [ -z "$printer_pid" ] || ! kill -0 "$printer_pid" 2>/dev/null; then
            fail "$what: the printer is not running: $output"
        elif ! wait_for 15 printer_announced; then
            fail "$what: the printer was not announced: $(cat "$scratch/printer.log")"
        fi
        announced=${announced:-}
        printer=${announced%%$'\n'*}
        printer_folder=
        [[ ! $command =~ \ -d\ ([^ ]*)\  ]] || printer_folder=${BASH_REMATCH[1]}
        printer_folder=${printer_folder/#\~/$HOME}
        ;;
    "lpstat -e")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        # Every queue, and the printer under the name CUPS gives it.
        [ -n "$printer" ] || fail "$what: no printer was announced to look for"
        capture devices lpstat -v || true
        queues=()
        while IFS= read -r line; do
            [[ ! $line =~ ^device\ for\ ([^:]*): ]] || queues+=("${BASH_REMATCH[1]}")
        done <<<"$devices"
        for queue in "${queues[@]}" "${printer//[^[:alnum:]]/_}"; do
            has_line "$output" "$queue" || fail "$what does not list '$queue': '$output'"
        done
        ;;
    "driverless")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        driverless_uris=$output
        # The printer's name as a URI writes it: spaces as %20.
        uri=
        while IFS= read -r line; do
            if [[ $line =~ ^ipps?://${printer// /%20}\._ipps?\._tcp\.local/$ ]]; then uri=$line; break; fi
        done <<<"$output"
        [ -n "$uri" ] || fail "$what does not list the printer '$printer': '$output'"
        ;;
    "lpadmin -p "*" -m everywhere")
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        queue=
        [[ ! $command =~ ^lpadmin\ -p\ ([^ ]*)\  ]] || queue=${BASH_REMATCH[1]}
        # The test printer's address, which the README picks by its name.
        uri=
        while IFS= read -r line; do
            if [[ $line =~ ^ipps?://${printer// /%20}\._ipps?\._tcp\.local/$ ]]; then uri=$line; break; fi
        done <<<"$driverless_uris"
        # The scheduler makes the queue's driver after lpadmin returns: the
        # README's next command waits for it.
        capture answer lpstat -v "$queue" || true
        has_line "$answer" "device for $queue: $uri" ||
            fail "$what: the queue's device is not $uri: $(lpstat -v "$queue" 2>&1)"
        capture answer lpstat -p "$queue" || true
        [[ $answer == *" enabled since "* ]] || fail "$what: the queue is not enabled: $(lpstat -p "$queue" 2>&1)"
        capture answer lpstat -a "$queue" || true
        [[ $answer == *" accepting requests "* ]] || fail "$what: the queue takes no jobs: $(lpstat -a "$queue" 2>&1)"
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
        lpstat -d >"$scratch/default" 2>&1 || true
        slurp answer "$scratch/default"
        [ "$answer" = "system default destination: $queue" ] || fail "$what: $answer"
        ;;
    "gridleaf"*"| lp "*)
        [ "$status" -eq 0 ] || fail "$what: exit status $status: $output"
        default=
        capture answer lpstat -d || true
        while IFS= read -r line; do
            [[ $line != "system default destination: "* ]] || default+=${default:+$'\n'}${line#system default destination: }
        done <<<"$answer"
        job=
        [[ ! $output =~ $request_id ]] || job=${BASH_REMATCH[2]}
        [[ $job == "$default-"* ]] || fail "$what: job '$job' is not on the default queue '$default'"
        # Printed at once after lpadmin, a job may reach the printer before
        # the queue has its driver, and be refused one time in several.
        [ "${driver_awaited:-}" = "$default" ] || fail "$what: the README prints before waiting for the queue's driver"
        # Printed when the printer has the whole document, which it keeps
        # as a file; it "prints" it for 5 to 15 s more, which this does not
        # wait for.  A job whose document the printer refused just ends.
        wait_for 60 arrived_or_ended "$job" || true
        shopt -s nullglob dotglob
        kept=("${printer_folder:-.}"/*.pdf)
        shopt -u nullglob dotglob
        printed=${kept[0]:-}
        count_documents_received
        if [ "$documents_received" -eq 0 ]; then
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
        capture answer lpstat -o || true
        [ -z "$answer" ] || fail "$what left jobs: $(lpstat -o 2>&1)"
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
