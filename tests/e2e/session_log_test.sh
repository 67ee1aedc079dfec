#!/usr/bin/env bash
# The session log in the real client: with RecordLog=yes the name is asked for right after
# start-up, before the connection, and the log then holds the host's EUC text as the Shift-JIS
# the screen was given, a tab as one byte, and none of the control sequences.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss

cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send \r\n[ab\tc\e[1;31m\xa4\xa2\e[0m logged.]\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script"
install_client "TermType=vt100" "Kanji=EUC" "LogDir=log" "RecordLog=yes"
mkdir "$E2E_DIR/log"
proposal="log/$(date +%y%m%d).log"
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen " LogFile name  > $proposal"
"${E2E_TMUX[@]}" send-keys -t mivo Enter
wait_screen "logged.]"
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
log="$E2E_DIR/$proposal"
[ -f "$log" ] || fail "no log file $proposal"
LC_ALL=C grep -aqF -- $'[ab\tc\x82\xa0 logged.]\r' "$log" ||
    fail "the log lacks the text as Shift-JIS: $(od -An -c "$log" | tail -5)"
if LC_ALL=C grep -aqF -- $'\e' "$log"; then fail "the log holds an escape sequence"; fi
echo "PASS session log"
