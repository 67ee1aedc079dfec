#!/usr/bin/env bash
# $SEND in the real client against the demo host: a file with CR LF line ends, a Ctrl-Z and
# Japanese text reaches the host as exactly the bytes the settings ask for (Delimiter=CR,
# Kanji=JIS), and the session goes on after it.
source "$(dirname "$0")/e2e_lib.sh"
need tmux

# 漢字 in Shift-JIS, then CR LF, "ok", a Ctrl-Z and CR LF.
printf 'ls \x8a\xbf\x8e\x9a\r\nok\x1a\r\n' >"$E2E_DIR/send.txt"
cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect ok\r
send \r\nThe file arrived.\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
install_client "TermType=vt100" "Delimiter=CR" "Kanji=JIS" "*Commands" 's:$SEND'
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen "Kanji code of this session"
"${E2E_TMUX[@]}" send-keys -t mivo M-s
wait_screen "File name"
type_line "$E2E_DIR/send.txt"
wait_screen "The file arrived."
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
printf 'ls \e$B\x34\x41\x3b\x7a\e(J\rok\r' >"$E2E_DIR/expected"
tail -c "$(stat -c %s "$E2E_DIR/expected")" "$E2E_DIR/record" | cmp -s - "$E2E_DIR/expected" ||
    fail "host received: $(od -An -c "$E2E_DIR/record" | tail -3)"
