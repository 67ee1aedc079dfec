#!/usr/bin/env bash
# A flood drawn in an 80 x 25 tmux pane: 64 MiB of text lines from the demo host, shown by the
# real client and by Debian's telnet in turn, in each round of the same run. The time runs from
# the key that asks for the lines until the line after them is on the screen; the ratio is the
# client's time over telnet's. Each client's peak resident memory (VmHWM) is read while it
# still runs, once the flood is on the screen. ROUNDS (default 3) and FLOOD_MIB (default 64)
# change the run; BASELINE_BIN names another build of the client to run in each round too
# (before and after).
# E2E_CLIENT=mivo-pd (with MIVO_PD_BIN) measures the packet-driver build, which reaches the
# host as 10.0.2.2.
source "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
need tmux telnet

ROUNDS=${ROUNDS:-3}
FLOOD_MIB=${FLOOD_MIB:-64}
printf 'greet\nexpect g\nbulk %d\nsend \\r\\nFLOOD-END\\r\\n\nsleep 120000\n' \
    $((FLOOD_MIB * 1024 * 1024)) >"$E2E_DIR/script"

TMUX_DIED=3

now() { date +%s.%N; }

# Ends the run's demo host and tmux server (waiting until the server is gone, so that the next
# run does not reach the old one on its way out).
end_run() {
    kill "$DEMO_HOST_PID" 2>/dev/null || true
    wait "$DEMO_HOST_PID" 2>/dev/null || true
    "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
    while "${E2E_TMUX[@]}" has-session 2>/dev/null; do sleep 0.02; done
}

# The pane of session $1 as it shows now; TMUX_DIED when the server has gone.
pane() {
    "${E2E_TMUX[@]}" capture-pane -p -t "$1" 2>/dev/null && return
    "${E2E_TMUX[@]}" has-session 2>/dev/null && return 1
    return $TMUX_DIED
}

# The program the pane of session $1 runs (the pane's shell runs it as its child).
pane_program() {
    pgrep -P "$("${E2E_TMUX[@]}" display-message -p -t "$1" '#{pane_pid}')"
}

# The peak resident memory of process $1 so far, in KiB.
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# Runs the command line $2 in a new pane as session $1 against a new demo host; the host's
# port stands for PORT. Prints the seconds from the key to the end line on the screen and the
# program's peak resident memory in KiB, or returns TMUX_DIED when the tmux server died during
# the flood (tmux 3.3a itself crashes under long floods).
flood_seconds() {
    local session=$1 command=$2
    rm -f "$E2E_DIR/port"
    start_demo_host --timeout 300 --script "$E2E_DIR/script"
    "${E2E_TMUX[@]}" new-session -d -s "$session" -x 80 -y 25 \
        "cd $(printf '%q' "$E2E_DIR") && LANG=C.UTF-8 TERM=vt100 ${command//PORT/$DEMO_PORT}; exec sleep 600"
    local deadline=$((SECONDS + 10)) shown status
    until shown=$(pane "$session") && grep -qF 'Kanji code' <<<"$shown"; do
        status=$?
        [ "$status" != "$TMUX_DIED" ] || { end_run; return $TMUX_DIED; }
        [ "$SECONDS" -lt "$deadline" ] || fail "$session did not connect"
        sleep 0.02
    done
    sleep 0.3  # the opening exchange is over
    local program start
    program=$(pane_program "$session") || fail "$session has no program in its pane"
    start=$(now)
    "${E2E_TMUX[@]}" send-keys -t "$session" g
    deadline=$((SECONDS + 300))
    until shown=$(pane "$session") && grep -qF FLOOD-END <<<"$shown"; do
        status=$?
        [ "$status" != "$TMUX_DIED" ] || { end_run; return $TMUX_DIED; }
        [ "$SECONDS" -lt "$deadline" ] || fail "$session never showed the end of the flood"
        sleep 0.01
    done
    local end peak
    end=$(now)
    peak=$(peak_kib "$program") && [ -n "$peak" ] || fail "$session ended during the flood"
    awk -v a="$start" -v b="$end" -v k="$peak" 'BEGIN { printf "%.3f %d", b - a, k }'
    end_run
}

# flood_seconds again while the tmux server dies under it, up to five times.
retried_seconds() {
    local try status
    for try in 1 2 3 4 5; do
        status=0
        flood_seconds "$@" || status=$?
        [ "$status" = "$TMUX_DIED" ] || return "$status"
        echo "($1: tmux died, run again)" >&2
    done
    fail "tmux died in every run of $1"
}

install_client "TermType=vt100" "Kanji=SJIS"
echo "$FLOOD_MIB MiB from the demo host on 127.0.0.1 in an 80 x 25 tmux pane, $ROUNDS rounds"
[ -z "${BASELINE_BIN:-}" ] || cp "$BASELINE_BIN" "$E2E_DIR/baseline"
if [ "$E2E_CLIENT" = mivo-pd ]; then host=10.0.2.2; else host=127.0.0.1; fi
for round in $(seq "$ROUNDS"); do
    # (assigned first: a failed run ends the script)
    result=$(retried_seconds mivo "./$E2E_CLIENT $host PORT")
    read -r mivo mivo_kib <<<"$result"
    result=$(retried_seconds telnet "telnet 127.0.0.1 PORT")
    read -r telnet telnet_kib <<<"$result"
    awk -v r="$round" -v m="$mivo" -v t="$telnet" -v c="$E2E_CLIENT" \
        -v mk="$mivo_kib" -v tk="$telnet_kib" 'BEGIN {
        printf "round %d: %s %.3f s, telnet %.3f s, ratio %.2f", r, c, m, t, m / t
        printf "; peak memory %s %d KiB, telnet %d KiB", c, mk, tk }'
    if [ -n "${BASELINE_BIN:-}" ]; then
        result=$(retried_seconds baseline "./baseline $host PORT")
        read -r baseline baseline_kib <<<"$result"
        awk -v m="$mivo" -v b="$baseline" -v bk="$baseline_kib" 'BEGIN {
            printf "; baseline %.3f s, ratio to it %.2f, peak memory %d KiB", b, m / b, bk }'
    fi
    echo
done
