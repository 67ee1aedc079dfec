#!/usr/bin/env bash
# A host that sends a Telnet command needing an answer, then text, then closes, all at once:
# the client shows the text, answers the command, and ends with the end report. $1 is the
# client: mivo-pctcp, or mivo-pd over its embedded network, where 127.0.0.1 is this machine.
E2E_CLIENT=$1
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss

# IAC DO TERMINAL-TYPE and a line, then the host's FIN; it records what the client sends after.
cat >"$E2E_DIR/script" <<'SCRIPT'
send \xff\xfd\x18Text before the close.\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
install_client "TermType=vt100"
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
[ "$(count_lines "Text before the close.")" = 1 ] || fail "the text before the close is lost"
answer=$(od -An -tu1 -w1 -v "$E2E_DIR/record" 2>/dev/null | tr -d ' ' | tr '\n' ' ')
case " $answer" in
*" 255 251 24 "*) ;;
*) fail "the host got [$answer], no IAC WILL TERMINAL-TYPE" ;;
esac
echo "PASS $E2E_CLIENT: the last text shown and the command answered"
