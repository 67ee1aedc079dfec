#!/usr/bin/env bash
# The session log in the real client, with RecordLog=yes: the name is asked for right after
# start-up, before the connection. $1 is one of:
#   start-up  the log holds the host's EUC text as the Shift-JIS the screen was given, a tab as
#             one byte, and none of the control sequences
#   kill      after kill -9 of the client mid-session, the log holds every line shown up to a
#             second before, a flood of lines included
#   two       two clients recording floods into one LogDir at once: the file holds only whole
#             lines, all of them
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss

proposal="log/$(date +%y%m%d).log"
log="$E2E_DIR/$proposal"
# The lines of the demo host's bulk text: the characters ! to n, then CR LF.
bulk_line=$(printf '%s' '!"#$%&'"'"'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmn')

# Fails unless the log holds exactly $1 lines of the bulk text, each whole.
expect_whole_bulk_lines() {
    local whole broken
    whole=$(LC_ALL=C grep -acxF -- "$bulk_line"$'\r' "$log" || true)
    broken=$(LC_ALL=C grep -aF -- '!"#$%&' "$log" | LC_ALL=C grep -acvxF -- "$bulk_line"$'\r' || true)
    [ "$broken" = 0 ] || fail "$broken lines of the log are split"
    [ "$whole" = "$1" ] || fail "the log holds $whole whole lines of the flood, expected $1"
}

case $1 in
start-up)
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send \r\n[ab\tc\e[1;31m\xa4\xa2\e[0m logged.]\r\n
close
SCRIPT
    start_demo_host --script "$E2E_DIR/script"
    install_client "TermType=vt100" "Kanji=EUC" "LogDir=log" "RecordLog=yes"
    mkdir "$E2E_DIR/log"
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen " LogFile name  > $proposal"
    "${E2E_TMUX[@]}" send-keys -t mivo Enter
    wait_screen "logged.]"
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
    [ -f "$log" ] || fail "no log file $proposal"
    LC_ALL=C grep -aqF -- $'[ab\tc\x82\xa0 logged.]\r' "$log" ||
        fail "the log lacks the text as Shift-JIS: $(od -An -c "$log" | tail -5)"
    if LC_ALL=C grep -aqF -- $'\e' "$log"; then fail "the log holds an escape sequence"; fi
    ;;
kill)
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
bulk 2000000
send \r\n[the last line shown]\r\n
expect [never typed]
SCRIPT
    start_demo_host --script "$E2E_DIR/script"
    install_client "TermType=vt100" "LogDir=log" "RecordLog=yes"
    mkdir "$E2E_DIR/log"
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen " LogFile name  > $proposal"
    "${E2E_TMUX[@]}" send-keys -t mivo Enter
    wait_screen "[the last line shown]" 60
    # Whole lines reach the file within a second while the session waits: then the kill.
    wait_until grep -aqxF $'[the last line shown]\r' "$log"
    kill -9 "$(client_pid)"
    expect_status 137
    expect_whole_bulk_lines 25000
    ;;
two)
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
bulk 3000000
send \r\n[flood sent]\r\n
close
SCRIPT
    start_demo_host --script "$E2E_DIR/script"
    first_port=$DEMO_PORT
    first_host=$DEMO_HOST_PID
    rm "$E2E_DIR/port"
    start_demo_host --script "$E2E_DIR/script"
    install_client "TermType=vt100" "LogDir=log" "RecordLog=yes"
    mkdir "$E2E_DIR/log"
    start_client 127.0.0.1 "$first_port"
    "${E2E_TMUX[@]}" new-session -d -s second -x 80 -y 25 \
        "cd $(printf '%q' "$E2E_DIR") && LANG=C.UTF-8 ./$E2E_CLIENT 127.0.0.1 $DEMO_PORT; exec sleep 600"
    wait_screen " LogFile name  > $proposal"
    deadline=$((SECONDS + 10))
    until "${E2E_TMUX[@]}" capture-pane -p -t second | grep -qF " LogFile name  > $proposal"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the second client did not ask for the log's name"
        sleep 0.02
    done
    "${E2E_TMUX[@]}" send-keys -t mivo Enter \; send-keys -t second Enter
    expect_status 0 60
    expect_demo_host_success
    DEMO_HOST_PID=$first_host
    expect_demo_host_success
    deadline=$((SECONDS + 10))
    until [ "$(LC_ALL=C grep -acxF $'[flood sent]\r' "$log")" = 2 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the second client's log did not end"
        sleep 0.02
    done
    expect_whole_bulk_lines 75000
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS session log $1"
