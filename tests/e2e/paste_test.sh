#!/usr/bin/env bash
# Esc and j reach the host as they are when pasted (the terminal wraps the paste in bracketed
# paste markers), and when typed with a pause between them; typed at once they are Alt+J,
# which sends nothing.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect \ej
send The paste arrived.\r\n
expect done\r
send The host closes now.\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
install_client "TermType=vt100"
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen "Kanji code of this session"
"${E2E_TMUX[@]}" set-buffer -b esc-j $'\ej'
"${E2E_TMUX[@]}" paste-buffer -p -d -b esc-j -t mivo
wait_screen "The paste arrived."
"${E2E_TMUX[@]}" send-keys -t mivo Escape j  # one write: Alt+J
"${E2E_TMUX[@]}" send-keys -t mivo Escape
# j once the lone Esc has reached the host (the paste's was the first).
host_escs_at_least() { [ "$(tr -cd '\033' <"$E2E_DIR/record" | wc -c)" -ge "$1" ]; }
wait_until host_escs_at_least 2
"${E2E_TMUX[@]}" send-keys -t mivo j
type_line done
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
sent=$(grep -aoF $'\ej' "$E2E_DIR/record" | wc -l)
[ "$sent" = 2 ] || fail "ESC j reached the host $sent times, expected 2 (pasted, typed slowly)"
echo "PASS paste"
