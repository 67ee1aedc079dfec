#!/usr/bin/env bash
# Alt+letter macros of mivo.cfg in the real client, typed as tmux's M-letter (Esc and the
# letter in one write). $1 is one of:
#   text       a text macro reaches the demo host as exactly its bytes, CR LF made CR
#   linedelim  the " Line delimiter " menu switched to LF: Enter then sends LF alone
#   exit       $EXIT ends the run with the abort line, the end report and status 0, and the
#              host sees the connection end
#   escgap     Esc, then x 30 ms later, reaches the host as ESC and x although Alt+x is bound
#              to $EXIT; Alt+x as one write (tmux's M-x) still runs the macro
#   telnetd    against inetutils-telnetd: a text macro runs a shell command there, its output
#              shows, and $EXIT leaves
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss

# The bytes between the brackets typed around them, as the host received them.
expect_received() {
    grep -aqF -- "[$1]" "$E2E_DIR/record" ||
        fail "host did not receive [$1]: $(od -An -c "$E2E_DIR/record" | tail -5)"
}

case $1 in
text)
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect ]\r
send \r\nThe macro arrived.\r\n
close
SCRIPT
    start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
    install_client "TermType=vt100" "Delimiter=CR" "*Commands" 'a:  say  hi\E[0m\\z\e\r'
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Kanji code of this session"
    press -l '['
    press M-a
    press -l ']'
    press Enter
    wait_screen "The macro arrived."
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
    expect_received $'say  hi\e[0m\\z\\e\r'
    ;;
linedelim)
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect [crlf]\r\n
expect [lf]\n
send \r\nLF alone arrived.\r\n
close
SCRIPT
    start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
    install_client "TermType=vt100" "*Commands" 'l:$LINEDELIM'
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Kanji code of this session"
    type_line '[crlf]'
    press M-l
    wait_screen " Line delimiter  > CRLF"
    press Space Space
    wait_screen " Line delimiter  > LF"
    press Enter
    deadline=$((SECONDS + 10))
    while screen | grep -qF " Line delimiter "; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the menu stayed on the prompt line"
        sleep 0.02
    done
    type_line '[lf]'
    wait_screen "LF alone arrived."
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
    if grep -aqF $'[lf]\r' "$E2E_DIR/record"; then fail "Enter still sent CR after LF was chosen"; fi
    ;;
exit)
    # After its script the host echoes until the client leaves: it ends well before its own
    # time-out only when it sees the connection end.
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
SCRIPT
    start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
    install_client "TermType=vt100" "*Commands" 'x:$exit'
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Kanji code of this session"
    press M-x
    wait_screen " *** Session aborted by user ***"
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
    ;;
escgap)
    cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect ]\r
send \r\nEsc and x arrived.\r\n
SCRIPT
    start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
    install_client "TermType=vt100" "Delimiter=CR" "*Commands" 'x:$exit'
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Kanji code of this session"
    press -l '['
    press Escape
    sleep 0.03
    press -l 'x]'
    press Enter
    wait_screen "Esc and x arrived."
    expect_received $'\ex'
    press M-x
    wait_screen " *** Session aborted by user ***"
    expect_status 0
    expect_demo_host_success
    ;;
telnetd)
    need socat
    [ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
    start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr \
        EXEC:"/usr/sbin/telnetd -E /bin/sh",nofork
    install_client "TermType=vt220" "*Commands" 'r:echo "sum:$((6*7))."\r' 'q:$EXIT'
    start_client 127.0.0.1 "$SERVER_PORT"
    deadline=$((SECONDS + 10))
    until [ "$(count_lines "#")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt"
        sleep 0.02
    done
    press M-r
    wait_screen "sum:42."
    press M-q
    wait_screen " *** Session aborted by user ***"
    wait_screen " << Connection refused >>"
    expect_status 0
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS macros $1"
