#!/usr/bin/env bash
# A signal whose default action would end the program ($1: its name, such as QUIT), sent during
# a session with the demo host: the client leaves through its normal exit (status 1, the last
# screen kept) and the terminal is as before the run: the same stty settings, and the cursor
# shown although the host had hidden it.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss stty
cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send \e[?25lThe host hid the cursor.\r\n
expect nothing the client sends
SCRIPT
start_demo_host --script "$E2E_DIR/script"
install_client "TermType=vt100"
# The pane's terminal settings before and after the client, taken in the pane itself.
E2E_WRAP="sh -c 'stty -g >stty.before; \"\$0\" \"\$@\"; s=\$?; stty -g >stty.after; exit \$s'"
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen "The host hid the cursor."
cursor_shown() { "${E2E_TMUX[@]}" display -p -t mivo '#{cursor_flag}'; }
[ "$(cursor_shown)" = 0 ] || fail "the cursor shows while the host hides it"
kill -"$1" "$(client_pid)"
expect_status 1 5
[ -s "$E2E_DIR/stty.after" ] || fail "no terminal settings after the run"
[ "$(cat "$E2E_DIR/stty.after")" = "$(cat "$E2E_DIR/stty.before")" ] ||
    fail "terminal settings $(cat "$E2E_DIR/stty.after"), before the run $(cat "$E2E_DIR/stty.before")"
[ "$(cursor_shown)" = 1 ] || fail "the cursor stays hidden after the run"
wait_screen "The host hid the cursor."
echo "PASS SIG$1"
