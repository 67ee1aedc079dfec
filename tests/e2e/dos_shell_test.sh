#!/usr/bin/env bash
# The DOS shell in the real client against the demo host: $DOS shows the notice, runs sh with
# MIVODIR set, and `exit` brings back every cell, colour and the cursor of the terminal screen;
# `!` with a command line runs it and returns the same way; the session then goes on.
source "$(dirname "$0")/e2e_lib.sh"
need tmux

# The pane with its colours, and the cursor.
pane() {
    "${E2E_TMUX[@]}" capture-pane -e -p -t mivo
    "${E2E_TMUX[@]}" display-message -p -t mivo '#{cursor_x},#{cursor_y}'
}

# Waits until the pane is again exactly $1 (colours and cursor included).
expect_pane() {
    local deadline=$((SECONDS + 10))
    until [ "$(pane)" = "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "the terminal screen did not come back: $(diff <(echo "$1") <(pane) | head -20)"
        sleep 0.05
    done
}

cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send \e[1;33;44mYellow on blue\e[0m, \e[7mreversed\e[0m and plain.\r\nSecond line
expect [back]\r\n
send \r\nThe session goes on.\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
install_client "TermType=vt100" "*Commands" 's:$DOS' 'c:!printf "%s" "$MIVODIR" > ran.txt'
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen "Second line"
# The screen as the session left it: two captures a moment apart agree.
before=$(pane)
sleep 0.2
deadline=$((SECONDS + 10))
until [ "$(pane)" = "$before" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen never settled"
    before=$(pane)
    sleep 0.2
done

press M-s
wait_screen "   Type [ EXIT ] to return Mivo."
expect_screen_lacks "Second line"
type_line 'echo "dir:$MIVODIR."'
wait_screen "dir:$E2E_DIR."
type_line exit
expect_pane "$before"

press M-c
wait_file "$E2E_DIR/ran.txt" "the ! command did not run"
[ "$(cat "$E2E_DIR/ran.txt")" = "$E2E_DIR" ] || fail "MIVODIR was $(cat "$E2E_DIR/ran.txt")"
expect_pane "$before"

type_line '[back]'
wait_screen "The session goes on."
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
echo "PASS dos shell"
