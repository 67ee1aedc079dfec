# Shared pieces of the end-to-end tests: a private tmux server that runs the real client in an
# 80 x 25 pane, peers started on 127.0.0.1, bounded waits, and clean-up of everything started.
# Needs MIVO_BIN (mivo-pctcp) and DEMO_HOST (mivo-demo-host) in the environment; a test of the
# packet-driver build sets E2E_CLIENT=mivo-pd before it sources this (MIVO_PD_BIN names it).
set -euo pipefail

E2E_CLIENT=${E2E_CLIENT:-mivo-pctcp}
if [ "$E2E_CLIENT" = mivo-pd ]; then E2E_CLIENT_BIN=${MIVO_PD_BIN:-}; else E2E_CLIENT_BIN=${MIVO_BIN:-}; fi

# Each test runs in a network namespace of its own when it may make one: the Telnet port 23 is
# free there, nothing outside can answer, and a name look-up fails at once instead of waiting
# on a name server. Elsewhere (or with MIVO_E2E_NETNS=0) the tests use free high ports on
# 127.0.0.1 and skip what needs a namespace.
if [ -z "${MIVO_E2E_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    export MIVO_E2E_NETNS=1
    exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
[ "${MIVO_E2E_NETNS:-}" = 1 ] && E2E_IN_NETNS=1 || E2E_IN_NETNS=0

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mivo-e2e.XXXXXX")
E2E_TMUX=(tmux -u -L "mivo-e2e-$$" -f /dev/null)
E2E_PIDS=()
E2E_SKIP=77

e2e_cleanup() {
    "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
    local pid
    for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    # The pane's shell may still write the client's status while the tmux server goes: the
    # folder is removed again until it is gone (a test's result never hangs on its clean-up).
    local try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$E2E_DIR" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "left behind: $E2E_DIR" >&2
}
trap e2e_cleanup EXIT

screen() { "${E2E_TMUX[@]}" capture-pane -p -t mivo 2>/dev/null; }

# Ends the tmux server and waits until it no longer takes connections: a new session started
# while the old server still goes would meet it ("server exited unexpectedly").
kill_tmux() {
    "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
    local deadline=$((SECONDS + 10))
    until [[ "$("${E2E_TMUX[@]}" ls 2>&1)" =~ no\ server\ running|error\ connecting ]]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the tmux server did not end"
        sleep 0.02
    done
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    screen >&2 || true
    if declare -F e2e_fail_details >/dev/null; then e2e_fail_details >&2 || true; fi
    exit 1
}
# A command that set -e ends the test on says so, with its line.
e2e_on_error() {
    [[ $- != *e* ]] || echo "FAIL: line $2: $3 (status $1)" >&2
}
set -E
trap 'e2e_on_error $? $LINENO "$BASH_COMMAND"' ERR

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit $E2E_SKIP; }
    done
}

# A copy of the client in the test's folder, with the mivo.cfg lines given.
install_client() {
    cp "$E2E_CLIENT_BIN" "$E2E_DIR/$E2E_CLIENT"
    printf '%s\n' "$@" >"$E2E_DIR/mivo.cfg"
}

# Runs the client with the arguments given in the tmux pane (E2E_COLS x E2E_ROWS, default
# 80 x 25); its exit status goes to a file. The pane stays after the client ends, so its last
# screen can be read.
start_client() {
    local args="" a
    for a in "$@"; do args+=" $(printf '%q' "$a")"; done
    "${E2E_TMUX[@]}" new-session -d -s mivo -x "${E2E_COLS:-80}" -y "${E2E_ROWS:-25}" \
        "cd $(printf '%q' "$E2E_DIR") && LANG=C.UTF-8 ${E2E_WRAP:-} ./$E2E_CLIENT$args; \
echo \$? >status.tmp && mv status.tmp status; exec sleep 600"
}

# Waits up to 10 s until the file $1 exists and is not empty; $2 says what failed otherwise.
wait_file() {
    local deadline=$((SECONDS + 10))
    until [ -s "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$2"
        sleep 0.02
    done
}

# Waits up to 10 s until the command "$@" succeeds (its output unseen).
wait_until() {
    local deadline=$((SECONDS + 10))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "never came true: $*"
        sleep 0.02
    done
}

# True when the command "$@" prints anything: ss succeeds when no socket matches.
prints_any() { "$@" 2>/dev/null | grep . >/dev/null; }

# Waits up to $2 seconds (default 10) until the screen holds the text $1.
wait_screen() {
    local text=$1 limit=${2:-10} deadline
    deadline=$((SECONDS + limit))
    until screen | grep -qF -- "$text"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "screen never showed: $text"
        sleep 0.02
    done
}

# Waits up to $1 seconds (default 10) for the client to end and prints its exit status.
client_status() {
    local limit=${1:-10} deadline
    deadline=$((SECONDS + limit))
    until [ -f "$E2E_DIR/status" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "client did not end within $limit s"
        sleep 0.02
    done
    cat "$E2E_DIR/status"
}

# The process of this test's client (its own copy of the binary); with a number, waits up to
# that many seconds for it to start.
client_pid() {
    local pid deadline=$((SECONDS + ${1:-0}))
    while :; do
        for pid in $(pgrep -x "$E2E_CLIENT"); do
            [ "$(readlink "/proc/$pid/exe")" = "$E2E_DIR/$E2E_CLIENT" ] && { echo "$pid"; return; }
        done
        [ "$SECONDS" -lt "$deadline" ] || fail "client process not found"
        sleep 0.02
    done
}

# The pane's terminal settings before and after the client, taken in the pane itself (set
# before start_client); expect_terminal_restored compares them once the client has ended.
record_terminal_settings() {
    E2E_WRAP="sh -c 'stty -g >stty.before; \"\$0\" \"\$@\"; s=\$?; stty -g >stty.after; exit \$s'"
}
expect_terminal_restored() {
    [ -s "$E2E_DIR/stty.after" ] || fail "no terminal settings after the run"
    [ "$(cat "$E2E_DIR/stty.after")" = "$(cat "$E2E_DIR/stty.before")" ] ||
        fail "terminal settings $(cat "$E2E_DIR/stty.after"), before the run $(cat "$E2E_DIR/stty.before")"
}

type_line() {
    "${E2E_TMUX[@]}" send-keys -t mivo -l -- "$1"
    "${E2E_TMUX[@]}" send-keys -t mivo Enter
}

# Lines of the screen that are exactly $1 (trailing blanks ignored).
count_lines() { screen | sed 's/[[:space:]]*$//' | grep -cxF -- "$1" || true; }

expect_status() {
    local got
    got=$(client_status "${2:-10}")
    [ "$got" = "$1" ] || fail "exit status $got, expected $1"
}

expect_screen_lacks() {
    if screen | grep -qF -- "$1"; then fail "screen shows: $1"; fi
}

# Waits up to $2 seconds (default 20) until the screen holds the text $1 and stays the same
# over three looks 0.1 s apart, and prints it. A look may fall inside a frame's drawing: after a
# flood of output the next frame first scrolls the lines owed to the terminal's scrollback
# through the window, which stays blank until the frame's rows follow.
settled_screen() {
    local text=$1 deadline=$((SECONDS + ${2:-20})) last="" now same=0
    while :; do
        now=$(screen)
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
        if [ "$same" -ge 2 ] && grep -qF -- "$text" <<<"$now"; then
            printf '%s\n' "$now"
            return
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen never settled showing: $text"
        last=$now
        sleep 0.1
    done
}

# Waits up to 10 s until the screen no longer holds the text $1.
wait_gone() {
    local deadline=$((SECONDS + 10))
    while screen | grep -qF -- "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "screen still shows: $1"
        sleep 0.02
    done
}

# The lines of $1 up to the last one that is not blank.
text_lines() {
    printf '%s\n' "$1" | awk 'NF { last = NR } { line[NR] = $0 } END { for (i = 1; i <= last; i++) print line[i] }'
}

# Keys typed in the pane, as tmux send-keys names them.
press() { "${E2E_TMUX[@]}" send-keys -t mivo "$@"; }

# Waits up to $2 seconds (default 10) until the screen's last line that is not blank is the
# shell prompt $1, blanks around it aside (after a raw terminal's output it may start mid-row).
wait_shell_prompt() {
    local deadline=$((SECONDS + ${2:-10}))
    until [ "$(screen | sed '/^[[:space:]]*$/d' | tail -1 | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')" = "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt $1"
        sleep 0.02
    done
}

# Starts the demo host with the arguments given on a free port; sets DEMO_PORT.
start_demo_host() {
    "$DEMO_HOST" --port 0 --port-file "$E2E_DIR/port" --timeout 20 "$@" \
        >"$E2E_DIR/demo-host.out" 2>"$E2E_DIR/demo-host.err" &
    E2E_PIDS+=($!)
    DEMO_HOST_PID=$!
    local deadline=$((SECONDS + 5))
    until [ -s "$E2E_DIR/port" ]; do
        kill -0 "$DEMO_HOST_PID" 2>/dev/null || fail "demo host did not start: $(cat "$E2E_DIR/demo-host.err")"
        [ "$SECONDS" -lt "$deadline" ] || fail "demo host did not start"
        sleep 0.02
    done
    DEMO_PORT=$(cat "$E2E_DIR/port")
}

# Waits up to 10 s for the demo host to end and fails unless its exit status is 0. It must run
# in the test's own shell, never in a $(...) subshell: only the shell that started the host can
# wait for it (a subshell's wait may give -1 once the shell has reaped the host).
expect_demo_host_success() {
    local deadline=$((SECONDS + 10))
    while kill -0 "$DEMO_HOST_PID" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "demo host did not end"
        sleep 0.02
    done
    local status=0
    wait "$DEMO_HOST_PID" || status=$?
    [ "$status" = 0 ] || fail "demo host script failed ($status): $(cat "$E2E_DIR/demo-host.err")"
}

listening() { prints_any ss -Hltn "sport = :$1"; }

# Starts the server command "$@" with PORT in its arguments replaced by a free port, retrying
# on another port when that one was taken meanwhile; sets SERVER_PORT.
start_server() {
    local try port args a
    for try in 1 2 3 4 5; do
        port=$(telnet_port)
        listening "$port" && continue
        args=()
        for a in "$@"; do args+=("${a//PORT/$port}"); done
        "${args[@]}" >>"$E2E_DIR/server.log" 2>&1 &
        E2E_PIDS+=($!)
        local pid=$! deadline=$((SECONDS + 5))
        while kill -0 "$pid" 2>/dev/null; do
            if listening "$port"; then
                SERVER_PORT=$port
                return 0
            fi
            [ "$SECONDS" -lt "$deadline" ] || break
            sleep 0.02
        done
    done
    fail "server did not start: $* ($(cat "$E2E_DIR/server.log"))"
}

# The port the Telnet servers listen on: 23 in the test's own namespace, else a free one.
telnet_port() {
    if [ "$E2E_IN_NETNS" = 1 ]; then echo 23; else echo $((20000 + RANDOM % 30000)); fi
}
