#!/usr/bin/env bash
# Recording switched on with $RECORD, then a command run with `!` while recording: the child
# sees LOGFILE, can read the log with everything received so far, and text received after it
# returns is appended to the same file.
source "$(dirname "$0")/e2e_lib.sh"
need tmux

cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect [go]\r\n
send \r\nBefore the shell.\r\n
expect [more]\r\n
send After the shell.\r\n
expect [done]\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script"
install_client "TermType=vt100" "*Commands" 'r:$RECORD' \
    's:!cp "$LOGFILE" seen.txt; printf "%s" "$LOGFILE" > name.txt'
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen "Kanji code of this session"

name="$(date +%y%m%d).log"
press M-r
wait_screen " Record session  > OFF"
press Space
wait_screen " Record session  > ON"
press Enter
wait_screen " LogFile name  > $name"
press Enter
type_line '[go]'
wait_screen "Before the shell."

press M-s
wait_file "$E2E_DIR/name.txt" "the ! command did not run"
[ "$(cat "$E2E_DIR/name.txt")" = "$name" ] || fail "LOGFILE was $(cat "$E2E_DIR/name.txt")"
grep -qF "Before the shell." "$E2E_DIR/seen.txt" || fail "the child's copy of the log lacks the text"

type_line '[more]'
wait_screen "After the shell."
type_line '[done]'
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
log="$E2E_DIR/$name"
grep -qF "Before the shell." "$log" || fail "the log lost the text before the shell"
grep -qF "After the shell." "$log" || fail "the text after the shell was not appended"
[ "$(grep -cF "Before the shell." "$log")" = 1 ] || fail "the log holds the text twice"
echo "PASS log and shell"
