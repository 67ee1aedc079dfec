#!/usr/bin/env bash
# The fault table: hostile hosts (mivo-hostile-host) against the real client in tmux. $1 is the
# row, $2 the build (pctcp or pd). Each row sets its fault up and checks that the client goes on
# working or ends as it should, with nothing lost and the terminal as it found it (the same stty
# settings, the cursor shown, bracketed paste off). The figures (CPU time, time to exit, option
# commands per second, peak memory) are printed for the record; only a hang fails, never a
# slow time (a client that keeps a core busy where it should sleep counts as a hang).
#   flood       the host floods ESC [ 6 n (a status report asked each time) and never reads:
#               the screen goes on changing and typed keys echo; with the outgoing queue full,
#               Alt+X, SIGTERM and SIGHUP each end the client; once the flood is over the
#               client sleeps (CPU time over 10 s)
#   send        $SEND of 20 MiB to a host that never reads: Esc stops it with its message,
#               Alt+X leaves, and what reached the host is the file's beginning; then Alt+X
#               while the send waits for room (a key typed before it waits meanwhile) ends the
#               session
#   formfeed    a form feed every 10 ms, each waiting for a key: typed keys leave the session
#               going, and Alt+X ends it
#   mirror      a host that sends back every option command as it came, and
#   contrary    one that answers WONT with DONT, DO with WILL, WILL with DO, DONT with WONT:
#               a bounded handful of commands in all, then none. These two pass only once the
#               client keeps a state per option and leaves a request that changes nothing
#               unanswered: answering every request keeps either exchange going for ever.
#   opposite    a host that answers each option command with the one that undoes it (WILL
#               with DONT, DO with WONT, WONT with DO, DONT with WILL), so that every answer is
#               a new request: the client stops answering an option after a handful within a
#               second: none after the first 2 s, and the client sleeps (CPU time over its
#               first 10 s well under 1 s, with slack for a loaded machine)
#   reset       a reset in the middle of a flood,
#   halfclose   the host shuts its sending side with the client's data unread, and
#   closeatonce the host closes as soon as it has accepted: each ends the session with the end
#               report; the half-closing host gets the typed line once it reads
#   random      100 MiB of random bytes: memory stays bounded and typed lines reach the host
#               during the bytes and after them
#   resize      a storm of window resizes while a flood arrives: the screen is right after
#   paste       a bracketed paste of 1 MiB reaches the host whole and in order
#   blob        a whole ZMODEM session in one piece (ZRQINIT, ZFILE note.txt, ZDATA, ZEOF, ZFIN)
#               between two lines of text: by default the question names the file and the
#               download folder (~/Downloads of a HOME of the test's own), other keys leave it
#               asking, N writes nothing and shows nothing of it and cancels the host's session,
#               Y lands the file there with the result line; with ZmodemReceive=no the bytes
#               show as text, with ZmodemReceive=yes the file lands without a question, the
#               result line and the session log's line appear, and the line goes after 5 s
#               while the host's text is shown meanwhile. The session goes on after each.
#   endless     a ZFILE offering 1000 bytes, then data without end: at most 1000 bytes are
#               written, the error shows, and the session goes on
#   diskfull    a blob of 2 MiB (ZmodemReceive=yes) into a DownloadDir on a tmpfs of 1 MiB
#               (mounted in a mount namespace of the test's own): the error's text shows, no
#               .part is left, and the session goes on
ROW=$1
# The tmpfs of the diskfull row is mounted where only this test sees it, and goes with it.
if [ "$ROW" = diskfull ] && [ "${MIVO_E2E_MOUNTNS:-}" != 1 ]; then
    if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
        MIVO_E2E_MOUNTNS=1 exec unshare -m --propagation private bash "$0" "$@"
    fi
    echo "SKIP: the diskfull row needs a mount namespace of its own"
    exit 77
fi
[ "${2:-pctcp}" = pd ] && E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss stty
# The packet-driver build's embedded network reaches this machine's 127.0.0.1 as 10.0.2.2.
[ "$E2E_CLIENT" = mivo-pd ] && HOST_ADDRESS=10.0.2.2 || HOST_ADDRESS=127.0.0.1

now_ns() { date +%s%N; }

# --- the hostile host ---

# Starts the hostile host with the arguments given; sets HOST_PORT and HOST_PID.
start_hostile_host() {
    rm -f "$E2E_DIR/port" "$E2E_DIR/stats"
    "$HOSTILE_HOST" --port-file "$E2E_DIR/port" --stats "$E2E_DIR/stats" --timeout 100 "$@" \
        >>"$E2E_DIR/host.log" 2>&1 &
    HOST_PID=$!
    E2E_PIDS+=($!)
    local deadline=$((SECONDS + 5))
    until [ -s "$E2E_DIR/port" ]; do
        kill -0 "$HOST_PID" 2>/dev/null || fail "hostile host did not start: $(cat "$E2E_DIR/host.log")"
        [ "$SECONDS" -lt "$deadline" ] || fail "hostile host did not start"
        sleep 0.02
    done
    HOST_PORT=$(cat "$E2E_DIR/port")
}

# A count from the host's stats file (0 before the first).
host_stat() { awk -v name="$1" '$1 == name { print $2; found = 1 } END { if (!found) print 0 }' \
    "$E2E_DIR/stats" 2>/dev/null || echo 0; }
host_per_second() { sed -n 's/^per-second //p' "$E2E_DIR/stats"; }

# Waits up to 20 s for the host to end (it must be this shell's child).
wait_host_end() {
    local deadline=$((SECONDS + 20))
    while kill -0 "$HOST_PID" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "hostile host did not end: $(cat "$E2E_DIR/host.log")"
        sleep 0.02
    done
    wait "$HOST_PID" || true
}

# The kernel's queues of the connection: what the client's socket has not sent yet (for
# mivo-pd, the embedded network's socket) and what the host has not read.
client_send_queue() { ss -Htn state established "dport = :$HOST_PORT" | awk '{ print $2; exit }'; }
host_unread() { ss -Htn state established "sport = :$HOST_PORT" | awk '{ print $1; exit }'; }

# --- the client ---

# Each run goes through run.sh in the pane: the terminal settings before and after the client,
# the moment it ended, and then a line read in the pane itself (which a paste then reaches
# with or without bracketed paste markers).
cat >"$E2E_DIR/run.sh" <<'RUN'
stty -g >stty.before
"$@"
s=$?
date +%s%N >exit.ns
stty -a >stty.all
stty -g >stty.after.tmp && mv stty.after.tmp stty.after
head -n 1 >probe
exit $s
RUN
E2E_WRAP="sh run.sh"

# Starts the client against the hostile host in a new pane.
start_run() {
    "${E2E_TMUX[@]}" kill-session -t mivo 2>/dev/null || true
    (cd "$E2E_DIR" && rm -f status exit.ns stty.before stty.after stty.all probe)
    start_client "$HOST_ADDRESS" "$HOST_PORT"
    wait_file "$E2E_DIR/stty.before" "the client did not start"
}

# Fails unless the client ends (within 10 s) with status $1 and the terminal as it was.
expect_end() {
    wait_file "$E2E_DIR/stty.after" "the client did not end"
    [ "$(cat "$E2E_DIR/stty.after")" = "$(cat "$E2E_DIR/stty.before")" ] ||
        fail "terminal settings after the run: $(cat "$E2E_DIR/stty.all")"
    local mode
    for mode in icanon echo; do
        grep -qE "(^| )$mode( |;|\$)" "$E2E_DIR/stty.all" || fail "no $mode after the run: $(cat "$E2E_DIR/stty.all")"
    done
    [ "$("${E2E_TMUX[@]}" display -p -t mivo '#{cursor_flag}')" = 1 ] || fail "the cursor stays hidden"
    "${E2E_TMUX[@]}" set-buffer -b probe $'probe\n'
    "${E2E_TMUX[@]}" paste-buffer -p -d -b probe -t mivo
    wait_file "$E2E_DIR/probe" "the line pasted after the run never arrived"
    [ "$(cat "$E2E_DIR/probe")" = probe ] ||
        fail "bracketed paste still on: after the run a paste arrives as $(od -An -c "$E2E_DIR/probe")"
    expect_status "$1"
}

# Milliseconds from the moment $1 (in nanoseconds) to the client's end.
ms_to_exit() { awk -v from="$1" -v to="$(cat "$E2E_DIR/exit.ns")" 'BEGIN { printf "%.1f", (to - from) / 1e6 }'; }

# Sets CPU_SECONDS: the CPU time (user and system) the client uses over the next $1 seconds.
cpu_over() {
    local pid before after
    pid=$(client_pid)
    before=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
    sleep "$1"
    after=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
    CPU_SECONDS=$(awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')
}

# The client's peak resident memory in MiB.
peak_memory_mib() { awk '/^VmHWM:/ { printf "%d", $2 / 1024 }' "/proc/$(client_pid)/status"; }

figure() { echo "FIGURE $E2E_CLIENT $ROW: $*"; }

# --- the rows ---

# The repetition number the flood last wrote in the top left corner.
shown_count() { screen | head -1 | grep -o '^[0-9]*' || echo 0; }

# Waits until the client shows repetitions beyond $1. It fails when the count stands still
# for 20 s: a loaded machine may slow the flood down a great deal, but never stop it.
wait_count_beyond() {
    local count last=-1 moved=$SECONDS
    while count=$(shown_count) && [ "$count" -le "$1" ]; do
        [ "$count" != "$last" ] && last=$count moved=$SECONDS
        [ $((SECONDS - moved)) -lt 20 ] || fail "the screen stopped at repetition $count"
        sleep 0.05
    done
}

# Waits until the outgoing queue is over its bound (64 KiB): the kernel's send queue stands
# still while the client answers another 100000 requests (600 kB of reports at least).
wait_queue_full() {
    local deadline=$((SECONDS + 30)) queued count
    until [ "$(client_send_queue)" -gt 0 ] 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "nothing waits in the kernel's send queue"
        sleep 0.05
    done
    while :; do
        queued=$(client_send_queue) count=$(shown_count)
        wait_count_beyond $((count + 100000))
        [ "$(client_send_queue)" = "$queued" ] && break
        [ "$SECONDS" -lt $((deadline + 90)) ] || fail "the kernel's send queue never stood still"
    done
    figure "queue full: the kernel holds $queued bytes unsent, $(host_unread) unread at the host"
}

# A host that floods status requests (the repetition's number in the top left corner, the
# cursor put back where typed keys echo) and never reads.
start_flood_host() {
    start_hostile_host --deaf --banner '\r\nThe host floods and never reads.\r\n' \
        --flood '\e[6n\e[s\e[1;1H%n \e[u'
}

flood_row() {
    install_client "TermType=vt100" "*Commands" 'x:$EXIT' 'l:$LINEDELIM'

    # Alt+X with the queue full, after the screen went on changing and a local command answered.
    start_flood_host
    start_run
    wait_screen "The host floods and never reads."
    wait_queue_full
    wait_count_beyond "$(shown_count)"
    # A local command answers at once (its menu holds the received data back while it is open).
    press M-l
    wait_screen " Line delimiter "
    press Escape
    wait_gone " Line delimiter "
    wait_count_beyond "$(shown_count)"
    local t0 pid
    t0=$(now_ns)
    press M-x
    expect_end 0
    figure "Alt+X to exit $(ms_to_exit "$t0") ms"
    wait_screen " *** Session aborted by user ***"
    wait_screen " << Connection refused >>"

    # Once the flood is over, the client with its queue full sleeps; then SIGTERM.
    start_flood_host
    start_run
    wait_queue_full
    kill -USR1 "$HOST_PID"
    local deadline=$((SECONDS + 30))
    until [ "$(host_stat all-produced)" = 1 ] && [ "$(shown_count)" -ge "$(host_stat repetitions)" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen stopped at $(shown_count) of $(host_stat repetitions)"
        sleep 0.1
    done
    cpu_over 10
    figure "CPU time over 10 s with the queue full and nothing arriving: $CPU_SECONDS s"
    # Typed keys echo (and wait in the queue: typed bytes are never dropped).
    "${E2E_TMUX[@]}" send-keys -t mivo -l "typed with the queue full"
    wait_screen "typed with the queue full"
    pid=$(client_pid)
    t0=$(now_ns)
    kill -TERM "$pid"
    expect_end 1
    figure "SIGTERM to exit $(ms_to_exit "$t0") ms"

    # SIGHUP in the middle of the flood.
    start_flood_host
    start_run
    wait_queue_full
    pid=$(client_pid)
    t0=$(now_ns)
    kill -HUP "$pid"
    expect_end 1
    figure "SIGHUP to exit $(ms_to_exit "$t0") ms"
}

# Starts the $SEND of send.txt in a new run and waits until the kernel's send queue stands
# still: the send waits for room.
start_stuck_send() {
    start_run
    wait_screen "The host never reads."
    press M-s
    wait_screen "File name"
    type_line "$E2E_DIR/send.txt"
    local deadline=$((SECONDS + 20)) queued=0
    until [ "$queued" -gt 0 ] && [ "$(client_send_queue)" = "$queued" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the send never filled the kernel's queue"
        queued=$(client_send_queue)
        sleep 0.5
    done
}

send_row() {
    # Numbered lines, CR LF ended, sent as they are (Delimiter=CRLF).
    awk 'BEGIN { for (i = 1; i <= 600000; i++) printf "line %08d of the file that is sent\r\n", i }' \
        >"$E2E_DIR/send.txt"
    start_hostile_host --deaf --banner '\r\nThe host never reads.\r\n' --record "$E2E_DIR/record"
    install_client "TermType=vt100" "*Commands" 's:$SEND' 'x:$EXIT'
    start_stuck_send
    cpu_over 3
    figure "CPU time over 3 s while the send waits for room: $CPU_SECONDS s"
    press Escape
    wait_screen "Send of $E2E_DIR/send.txt stopped"
    press Enter
    deadline=$((SECONDS + 10))
    while screen | grep -qF "stopped"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the message stayed"
        sleep 0.05
    done
    local t0
    t0=$(now_ns)
    press M-x
    expect_end 0
    figure "Alt+X to exit $(ms_to_exit "$t0") ms"
    kill -USR2 "$HOST_PID" 2>/dev/null || true  # the host reads what is there, if still up
    wait_host_end
    local got
    got=$(stat -c %s "$E2E_DIR/record")
    [ "$got" -gt 0 ] || fail "nothing of the file reached the host"
    cmp -s -n "$got" "$E2E_DIR/record" "$E2E_DIR/send.txt" ||
        fail "what reached the host is not the file's beginning"
    figure "$got bytes of the file reached the host, in order"

    # Alt+X while the send waits for room. A key typed before it waits in the keyboard buffer
    # meanwhile, which must not wake the send's wait again and again.
    start_hostile_host --deaf --banner '\r\nThe host never reads.\r\n'
    start_stuck_send
    press a
    cpu_over 3
    figure "CPU time over 3 s while the send waits for room with a key waiting: $CPU_SECONDS s"
    t0=$(now_ns)
    press M-x
    expect_end 0
    figure "Alt+X during the send to exit $(ms_to_exit "$t0") ms"
    wait_screen " *** Session aborted by user ***"
}

# Each form feed waits for a key, and the host's form feeds pile up while one waits: the keys
# typed go to the waits (or to the host between two blocks), and the leave key ends the session
# all the same.
formfeed_row() {
    start_hostile_host --form-feed-every 10 --banner '\r\nForm feeds follow.\r\n'
    install_client "TermType=vt100" "*Commands" 'x:$EXIT'
    start_run
    wait_screen "[ Hit any key ]"
    # More form feeds wait than keys are typed below: the banner (22 bytes) and 20 of them.
    local deadline=$((SECONDS + 20))
    until [ "$(host_stat sent)" -ge 42 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the host sent only $(host_stat sent) bytes"
        sleep 0.05
    done
    press a b c
    client_pid >/dev/null # still there
    local t0
    t0=$(now_ns)
    press M-x
    expect_end 0
    figure "Alt+X to exit $(ms_to_exit "$t0") ms"
    wait_screen " *** Session aborted by user ***"
}

# $1: mirror or contrary.
negotiation_row() {
    local port=()
    # On port 23 the client opens the negotiation too.
    [ "$E2E_IN_NETNS" = 1 ] && port=(--port 23)
    start_hostile_host --answer "$1" "${port[@]}" --banner '\r\nThe host answers every option command.\r\n'
    install_client "TermType=vt100" "*Commands" 'x:$EXIT'
    start_run
    wait_screen "The host answers every option command."
    sleep 3
    local early
    early=$(host_stat commands)
    sleep 2
    local late
    late=$(host_stat commands)
    figure "port $HOST_PORT: commands received each second: $(host_per_second)"
    press M-x
    expect_end 0
    [ "$early" -le 32 ] || fail "$early option commands from the client in 3 s: the exchange loops"
    [ "$late" = "$early" ] || fail "the client still sends option commands: $early, 2 s later $late"
}

# The CPU time counts from the connection on, the exchange included.
opposite_row() {
    local port=()
    [ "$E2E_IN_NETNS" = 1 ] && port=(--port 23)
    start_hostile_host --answer opposite "${port[@]}" \
        --banner '\r\nThe host answers every option command with its opposite.\r\n'
    install_client "TermType=vt100" "WindowSize=yes" "*Commands" 'x:$EXIT'
    start_run
    wait_screen "The host answers every option command with its opposite."
    cpu_over 10
    local per_second late
    per_second=$(host_per_second)
    late=$(awk '{ for (i = 3; i <= NF; i++) n += $i; print n + 0 }' <<<"$per_second")
    figure "port $HOST_PORT: commands received each second: $per_second"
    figure "CPU time over 10 s: $CPU_SECONDS s"
    press M-x
    expect_end 0
    [ "$late" -le 8 ] || fail "$late option commands from the client after its first 2 s"
    awk -v cpu="$CPU_SECONDS" 'BEGIN { exit !(cpu < 1.0) }' || fail "CPU time $CPU_SECONDS s over 10 s"
}

# The end report and status 0 after the host ended the connection.
expect_host_ended() {
    wait_screen " << Connection refused >>"
    expect_end 0
    expect_screen_lacks "Mivo failed."
}

# The tail puts back what random bytes may have changed: a sub-negotiation left open (IAC SE),
# the rendition, and the character sets (SI, ESC ( B, ESC ) B), before its line.
random_row() {
    # The sanitizer build keeps freed memory in a quarantine of 256 MiB: with a small one, the
    # peak measured is the client's own.
    E2E_WRAP="env ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=16 sh run.sh"
    start_hostile_host --random 100 --record "$E2E_DIR/record" --banner 'Random bytes follow.\r\n' \
        --tail '\xff\xf0\e[0m\x0f\e(B\e)B\e[2J\e[H\r\nThe random bytes are over.\r\n'
    install_client "TermType=vt100" "*Commands" 'x:$EXIT'
    start_run
    local deadline=$((SECONDS + 60))
    until [ "$(host_stat sent)" -ge $((30 << 20)) ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the client took only $(host_stat sent) bytes in 60 s"
        sleep 0.1
    done
    type_line "typed during the random bytes"
    wait_screen "The random bytes are over." 90
    type_line "typed after the random bytes"
    deadline=$((SECONDS + 10))
    until grep -aqF "typed after the random bytes" "$E2E_DIR/record"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the line typed after the random bytes never arrived"
        sleep 0.05
    done
    grep -aqF "typed during the random bytes" "$E2E_DIR/record" ||
        fail "the line typed during the random bytes never arrived"
    local peak
    peak=$(peak_memory_mib)
    figure "peak memory (VmHWM) $peak MiB after 100 MiB of random bytes"
    press M-x
    expect_end 0
    [ "$peak" -le 200 ] || fail "peak memory $peak MiB"
}

resize_row() {
    start_hostile_host --flood 'line %n of the storm\r\n' \
        --tail '\e[0m\e[2J\e[HThe storm is over.\r\nThe screen is right.\r\n'
    install_client "TermType=vt100" "WindowSize=yes" "*Commands" 'x:$EXIT'
    start_run
    wait_screen "of the storm"
    local before i size
    before=$(host_stat sent)
    for i in $(seq 1 20); do
        for size in "100 30" "60 20" "132 50" "30 8" "80 24" "41 11"; do
            # shellcheck disable=SC2086
            "${E2E_TMUX[@]}" resize-window -t mivo -x ${size% *} -y ${size#* }
        done
    done
    client_pid >/dev/null  # it is still there
    [ "$(host_stat sent)" -gt "$before" ] || fail "nothing arrived during the storm"
    "${E2E_TMUX[@]}" resize-window -t mivo -x 80 -y 25
    kill -USR1 "$HOST_PID"
    wait_screen "The screen is right."
    local expected deadline=$((SECONDS + 10))
    expected=$(printf 'The storm is over.\nThe screen is right.')
    until [ "$(text_lines "$(screen | sed 's/[[:space:]]*$//')")" = "$expected" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen after the storm is not the host's"
        sleep 0.05
    done
    press M-x
    expect_end 0
}

paste_row() {
    # 16384 lines of 64 bytes; the paste turns each LF into CR, and Delimiter=CR sends it so.
    awk 'BEGIN { for (i = 1; i <= 16384; i++) printf "pasted line %06d: the quick brown fox jumps over the lazy dog\n", i }' \
        >"$E2E_DIR/paste.txt"
    [ "$(stat -c %s "$E2E_DIR/paste.txt")" = 1048576 ] || fail "the paste is not 1 MiB"
    tr '\n' '\r' <"$E2E_DIR/paste.txt" >"$E2E_DIR/expected"
    start_hostile_host --record "$E2E_DIR/record" --banner '\r\nPaste now.\r\n'
    install_client "TermType=vt100" "Delimiter=CR" "*Commands" 'x:$EXIT'
    start_run
    wait_screen "Paste now."
    "${E2E_TMUX[@]}" load-buffer -b big "$E2E_DIR/paste.txt"
    "${E2E_TMUX[@]}" paste-buffer -p -d -b big -t mivo
    local deadline=$((SECONDS + 90))
    until [ "$(stat -c %s "$E2E_DIR/record" 2>/dev/null || echo 0)" -ge 1048576 ]; do
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "the host has $(stat -c %s "$E2E_DIR/record" 2>/dev/null || echo 0) bytes of the paste"
        sleep 0.1
    done
    press M-x
    expect_end 0
    wait_host_end
    cmp "$E2E_DIR/record" "$E2E_DIR/expected" || fail "the paste arrived changed"
}

# --- the ZMODEM rows ---

# A HOME of the test's own, with a download folder: the client's default DownloadDir.
ZMODEM_HOME=$E2E_DIR/home
DOWNLOADS=$ZMODEM_HOME/Downloads

# The client against a host that sends its ZMODEM frames with the arguments given, HOME the
# test's own; the settings are the rest of the client's mivo.cfg.
start_zmodem_run() {
    local frames=$1
    shift
    rm -rf "$ZMODEM_HOME" "$E2E_DIR/record"
    mkdir -p "$DOWNLOADS"
    start_hostile_host --record "$E2E_DIR/record" --banner '\r\nThe host sends a file.\r\n' \
        $frames --tail '\r\nThe host goes on.\r\n'
    install_client "TermType=vt100" "$@" "*Commands" 'x:$EXIT'
    E2E_WRAP="env HOME=$ZMODEM_HOME XDG_CONFIG_HOME=$ZMODEM_HOME/.config sh run.sh" start_run
}

prompt_line() { screen | tail -1; }

wait_prompt_line() {
    local deadline=$((SECONDS + ${2:-20}))
    until prompt_line | grep -qF -- "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the prompt line never showed: $1"
        sleep 0.05
    done
}

# The received file's names anywhere in the test's folder (which holds its HOME).
written_files() { find "$E2E_DIR" -name 'note.txt*' -printf '%P\n' | sort; }

# The session goes on: a line typed after it reaches the host; then Alt+X ends the client.
expect_session_goes_on() {
    type_line "typed after the transfer"
    local deadline=$((SECONDS + 10))
    until grep -aqF "typed after the transfer" "$E2E_DIR/record" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the line typed after the transfer never arrived"
        sleep 0.05
    done
    press M-x
    expect_end 0
}

press() { "${E2E_TMUX[@]}" send-keys -t mivo "$@"; }

blob_row() {
    local question=" Receive note.txt (35 bytes) into $DOWNLOADS? (Y/N)"  # the capture drops the last blank
    local content=$'written by a host that never asked\n'

    # Asked first: other keys leave the question, N declines.
    start_zmodem_run "--zmodem-blob note.txt"
    wait_prompt_line "$question"
    press q
    sleep 0.3
    prompt_line | grep -qF -- "$question" || fail "a key other than Y or N ended the question"
    press N
    wait_prompt_line "ZMODEM: Declined note.txt, the host's session cancelled"
    wait_screen "The host goes on."
    [ -z "$(written_files)" ] || fail "declined, yet written: $(written_files)"
    expect_screen_lacks "written by a host"
    if screen | grep -qaE 'B0[0-9a-f]{12}|\*\*'; then fail "the screen shows a header"; fi
    grep -aqF $'\x18\x18\x18\x18\x18' "$E2E_DIR/record" || fail "the host's session was not cancelled"
    if grep -aqF q "$E2E_DIR/record"; then fail "the key ignored by the question reached the host"; fi
    expect_session_goes_on

    # Y: the file in the download folder, the result line; the next key clears the line and
    # goes on to the host.
    start_zmodem_run "--zmodem-blob note.txt"
    wait_prompt_line "$question"
    press y
    wait_prompt_line "ZMODEM: Received note.txt (35 bytes)"
    wait_screen "The host goes on."
    [ "$(written_files)" = "home/Downloads/note.txt" ] || fail "written: $(written_files)"
    [ "$(cat "$DOWNLOADS/note.txt")"$'\n' = "$content" ] || fail "note.txt holds: $(cat "$DOWNLOADS/note.txt")"
    press k
    wait_gone "ZMODEM: Received"
    expect_session_goes_on
    grep -aqF "ktyped after the transfer" "$E2E_DIR/record" || fail "the key that cleared the result line was lost"

    # ZmodemReceive=no: nothing opens, the bytes are text.
    start_zmodem_run "--zmodem-blob note.txt" "ZmodemReceive=no"
    wait_screen "The host goes on."
    wait_screen "note.txt"  # the bytes of ZFILE, shown as text
    wait_screen "that never asked"
    expect_screen_lacks "Receive note.txt"
    [ -z "$(written_files)" ] || fail "ZmodemReceive=no, yet written: $(written_files)"
    expect_session_goes_on

    # ZmodemReceive=yes: no question; the result line and the log's line, and the line goes
    # by itself while the host's text is shown.
    mkdir -p "$E2E_DIR/logs"
    start_zmodem_run "--zmodem-blob note.txt" "ZmodemReceive=yes" "RecordLog=yes" "LogDir=logs"
    wait_screen " LogFile name "
    press Enter
    wait_prompt_line "ZMODEM: Received note.txt (35 bytes)"
    wait_screen "The host goes on."
    prompt_line | grep -qF "ZMODEM: Received note.txt (35 bytes)" ||
        fail "the host's text after the transfer waited for the result line to go"
    [ "$(written_files)" = "home/Downloads/note.txt" ] || fail "written: $(written_files)"
    wait_gone "ZMODEM: Received"
    expect_session_goes_on
    grep -aqF "[ZMODEM Received note.txt (35 bytes)]" "$E2E_DIR"/logs/*.log ||
        fail "no line of the transfer in the session log: $(cat "$E2E_DIR"/logs/*.log)"
}

# The bytes of every file in the download folder.
downloaded_bytes() { find "$DOWNLOADS" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }'; }

# Passes once received data beyond the offered size ends the file.
endless_row() {
    start_zmodem_run "--zmodem-endless big" "ZmodemReceive=yes"
    local deadline=$((SECONDS + 30))
    until prompt_line | grep -qF "more data than offered"; do
        [ "$(downloaded_bytes)" -le 1000 ] || fail "$(downloaded_bytes) bytes written of a file offered with 1000"
        [ "$SECONDS" -lt "$deadline" ] || fail "the prompt line never showed the error"
        sleep 0.05
    done
    kill -USR1 "$HOST_PID"  # the data ends; the tail follows
    wait_screen "The host goes on." 30
    figure "$(downloaded_bytes) bytes written of the endless file"
    [ "$(downloaded_bytes)" -le 1000 ] || fail "$(downloaded_bytes) bytes written of a file offered with 1000"
    expect_session_goes_on
}

# A write into a full DownloadDir fails part way through the file.
diskfull_row() {
    DISK=$E2E_DIR/disk
    mkdir "$DISK"
    mount -t tmpfs -o size=1m tmpfs "$DISK" || fail "no tmpfs"
    trap 'umount -l "$DISK" 2>/dev/null || true; e2e_cleanup' EXIT
    start_zmodem_run "--zmodem-blob big --zmodem-blob-size $((2 << 20))" "ZmodemReceive=yes" \
        "DownloadDir=$DISK"
    wait_prompt_line "ZMODEM: Failed: big cannot be written: No space left on device" 30
    wait_screen "The host goes on."
    [ -z "$(ls -A "$DISK")" ] || fail "the full disk holds: $(ls -A "$DISK")"
    expect_session_goes_on
}

install_client "TermType=vt100" "*Commands" 'x:$EXIT'
case $ROW in
flood) flood_row ;;
send) send_row ;;
formfeed) formfeed_row ;;
mirror | contrary) negotiation_row "$ROW" ;;
opposite) opposite_row ;;
reset)
    start_hostile_host --flood 'line %n of a flood that ends in a reset\r\n' --reset-after $((2 << 20))
    start_run
    expect_host_ended
    ;;
halfclose)
    start_hostile_host --deaf --half-close --record "$E2E_DIR/record" \
        --banner '\r\nType a line: it stays unread.\r\n'
    start_run
    wait_screen "Type a line: it stays unread."
    # The line and its Enter in one write: the host's close may end the client before a second
    # write, whose bytes would then wait for the next program in the pane.
    press -l $'the unread line\r'
    expect_host_ended
    wait_host_end  # the client's close ends its deafness
    grep -aqF $'the unread line\r\n' "$E2E_DIR/record" || fail "the typed line never reached the host"
    ;;
closeatonce)
    start_hostile_host --close-at-once
    start_run
    expect_host_ended
    ;;
random) random_row ;;
resize) resize_row ;;
paste) paste_row ;;
blob) blob_row ;;
endless) endless_row ;;
diskfull) diskfull_row ;;
*) fail "unknown row $ROW" ;;
esac
echo "PASS $E2E_CLIENT $ROW"
