#!/usr/bin/env bash
# Signals during a session with the demo host. $1 is one of:
#   the name of a signal whose default action would end the program (such as QUIT): the client
#     leaves through its normal exit (status 1, the last screen kept) and the terminal is as
#     before the run: the same stty settings, and the cursor shown although the host had hidden
#     it;
#   TSTP or STOP (a stop that the program may catch, and one it cannot), sent while the client
#     runs as a job of an interactive shell, which brings it back with fg: the screen is redrawn
#     whole, a typed line reaches the host and shows once, Alt+X with $EXIT ends the session,
#     and the terminal is as before the run.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss stty

cursor_shown() { "${E2E_TMUX[@]}" display -p -t mivo '#{cursor_flag}'; }

terminated() {
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send \e[?25lThe host hid the cursor.\r\n
expect nothing the client sends
SCRIPT
    start_demo_host --script "$E2E_DIR/script"
    install_client "TermType=vt100"
    record_terminal_settings
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "The host hid the cursor."
    [ "$(cursor_shown)" = 0 ] || fail "the cursor shows while the host hides it"
    kill -"$1" "$(client_pid)"
    expect_status 1 5
    expect_terminal_restored
    [ "$(cursor_shown)" = 1 ] || fail "the cursor stays hidden after the run"
    wait_screen "The host hid the cursor."
}

# Waits up to 10 s until the screen is exactly $1.
wait_whole_screen() {
    local deadline=$((SECONDS + 10))
    until [ "$(screen)" = "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen was not redrawn as before the stop"
        sleep 0.05
    done
}

stopped_and_continued() {
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send Before the stop.\r\n
expect after-fg\r
send \r\nThe line arrived.\r\n
SCRIPT
    start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
    install_client "TermType=vt100" "*Commands" 'x:$EXIT'
    "${E2E_TMUX[@]}" new-session -d -s mivo -x 80 -y 25 \
        "cd $(printf '%q' "$E2E_DIR") && exec env PS1='shell> ' bash --norc --noprofile -i"
    wait_screen "shell>"
    type_line "stty -g >stty.before"
    type_line "LANG=C.UTF-8 ./$E2E_CLIENT 127.0.0.1 $DEMO_PORT"
    wait_screen "Before the stop."
    local before
    before=$(screen)
    kill -"$1" "$(client_pid)"
    wait_screen "Stopped"
    type_line fg
    wait_whole_screen "$before"
    type_line after-fg
    wait_screen "The line arrived."
    [ "$(screen | grep -o after-fg | wc -l)" = 1 ] || fail "the typed line does not show once"
    [ "$(grep -ac after-fg "$E2E_DIR/record")" = 1 ] || fail "the host did not get the line once"
    "${E2E_TMUX[@]}" send-keys -t mivo M-x
    wait_screen " *** Session aborted by user ***"
    type_line 'echo $? >status.tmp; stty -g >stty.after; mv status.tmp status'
    expect_status 0
    expect_terminal_restored
    expect_demo_host_success
}

case $1 in
TSTP | STOP) stopped_and_continued "$1" ;;
*) terminated "$1" ;;
esac
echo "PASS SIG$1"
