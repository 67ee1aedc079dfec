#!/usr/bin/env bash
# The shipped sample mivo.cfg as a new user meets it: --help prints the usage, says how to
# leave and ends with 0; the sample's `local` alias reaches the demo host, whose UTF-8 greeting
# shows as Japanese; a form feed from the host moves down a line without waiting; 1Dh from the
# host opens nothing; Ctrl+] opens Mivo's command line, and Ctrl+] there reaches the host as one
# 1Dh; Alt+x, bound to nothing, reaches the host as ESC x (an Emacs M-x); Ctrl+] then q leaves
# with the terminal put back.
# $1 names the client, mivo-pctcp (the default) or mivo-pd.
E2E_CLIENT=${1:-mivo-pctcp}
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
help=$("$E2E_CLIENT_BIN" --help) || fail "--help ended with status $?"
grep -q '^Usage: ' <<<"$help" || fail "--help printed: $help"
grep -q 'Ctrl+] and q' <<<"$help" || fail "--help does not say how to leave: $help"

# After its script the host echoes until the client leaves: it ends well before its own
# time-out only when it sees the connection end.
cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
send page\x0cfeed\r\n
send \x1dhost-sent\r\n
expect [\x1d]
expect <\ex>
send \r\nkeys arrived.\r\n
SCRIPT
start_demo_host --kanji utf8 --script "$E2E_DIR/script" --record "$E2E_DIR/record"
cp "$E2E_CLIENT_BIN" "$E2E_DIR/$E2E_CLIENT"
cp "$(dirname "$0")/../../config/mivo.cfg" "$E2E_DIR/mivo.cfg"
record_terminal_settings
start_client local "$DEMO_PORT"
wait_screen "ようこそ"
wait_screen "feed"
[ "$(count_lines "page")" = 1 ] && [ "$(count_lines "    feed")" = 1 ] ||
    fail "the form feed was no line feed"
expect_screen_lacks " [ Hit any key ] "
wait_screen "host-sent"
expect_screen_lacks " Mivo: "  # the escape key's byte from the host is only shown

press -l '['
press C-]
wait_screen " Mivo: a letter runs its macro, q leaves, ^] sends ^], Esc returns "
press C-]
wait_gone " Mivo: "
press -l ']'
press -l '<'
press M-x
press -l '>'
wait_screen "keys arrived."

press C-]
wait_screen " Mivo: a letter runs its macro"
press -l q
wait_screen " *** Session aborted by user ***"
[ "$(client_status)" = 0 ] || fail "exit status $(cat "$E2E_DIR/status")"
expect_terminal_restored
expect_demo_host_success
echo "PASS"
