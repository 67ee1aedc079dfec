#!/usr/bin/env bash
# The shipped sample mivo.cfg as a new user meets it: --help prints the usage and ends with 0;
# the sample's `local` alias reaches the demo host, whose UTF-8 greeting shows as Japanese, and
# Alt+X leaves the session with the terminal put back.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
help=$("$E2E_CLIENT_BIN" --help) || fail "--help ended with status $?"
grep -q '^Usage: ' <<<"$help" || fail "--help printed: $help"
grep -q 'Alt+X' <<<"$help" || fail "--help does not say how to leave: $help"

start_demo_host --kanji utf8
cp "$E2E_CLIENT_BIN" "$E2E_DIR/$E2E_CLIENT"
cp "$(dirname "$0")/../../config/mivo.cfg" "$E2E_DIR/mivo.cfg"
record_terminal_settings
start_client local "$DEMO_PORT"
wait_screen "ようこそ"
press M-x
wait_screen " *** Session aborted by user ***"
[ "$(client_status)" = 0 ] || fail "exit status $(cat "$E2E_DIR/status")"
expect_terminal_restored
echo "PASS"
