#!/usr/bin/env bash
# The mouse end to end: a host that asks for mouse reports gets a click in the pane at its cell,
# in the SGR form and in the old one as it switches; the pane's terminal has mouse reports on
# (in the SGR form) exactly while the host asks, and off again after the host turns them off and
# after the client has ended with them on. The clicks come into the pane as tmux's mouse reports
# would (send-keys -H); everything the client writes to its terminal is kept (pipe-pane).
# $1: mivo-pctcp or mivo-pd, the build.
[ "${1:-mivo-pctcp}" = mivo-pd ] && E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
# The packet-driver build's embedded network reaches this machine's 127.0.0.1 as 10.0.2.2.
[ "$E2E_CLIENT" = mivo-pd ] && HOST_ADDRESS=10.0.2.2 || HOST_ADDRESS=127.0.0.1

cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
echo off
send \e[?1000h\e[?1006hMouse on.\r\n
expect \e[<0;12;5M\e[<0;12;5m
send \e[?1006lOld form.\r\n
expect \e[M ,%\e[M#,%
send \e[?1000lMouse off.\r\n
expect after
send \e[?1002;1006hDrag on.\r\n
expect \e[<32;13;6M
send Closing.\r\n
close
SCRIPT
start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
install_client "TermType=vt100"
start_client "$HOST_ADDRESS" "$DEMO_PORT"
"${E2E_TMUX[@]}" pipe-pane -O -t mivo "cat >>$(printf '%q' "$E2E_DIR/terminal")"

# The pane's mouse modes as tmux keeps them: any reports, motion with a button, all motion, SGR.
mouse_flags() {
    "${E2E_TMUX[@]}" display -p -t mivo \
        '#{mouse_standard_flag}#{mouse_button_flag}#{mouse_all_flag}#{mouse_sgr_flag}'
}
expect_mouse_flags() {
    local got
    got=$(mouse_flags)
    [ "$got" = "$1" ] || fail "pane mouse flags $got, expected $1 ($2)"
}
# A click of the left button at column $1, row $2 as the terminal reports it (SGR).
click() {
    local report
    report=$(printf '\e[<0;%d;%dM\e[<0;%d;%dm' "$1" "$2" "$1" "$2")
    "${E2E_TMUX[@]}" send-keys -t mivo -H $(printf '%s' "$report" | od -An -tx1)
}

wait_screen "Mouse on."
expect_mouse_flags 1001 "the host asked for 1000 and 1006"
click 12 5
wait_screen "Old form."
expect_mouse_flags 1001 "the user's terminal reports in the SGR form whatever the host's"
click 12 5
wait_screen "Mouse off."
expect_mouse_flags 0000 "the host turned the reports off"
click 12 5      # goes nowhere
click 3 25      # the prompt line's row: nowhere either
type_line after
wait_screen "Drag on."
expect_mouse_flags 0101 "the host asked for 1002 and 1006"
"${E2E_TMUX[@]}" send-keys -t mivo -H $(printf '\e[<32;13;6M' | od -An -tx1)
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
expect_mouse_flags 0000 "the client has ended"

reports=$(grep -aoF $'\e[<0;12;5M' "$E2E_DIR/record" | wc -l)
[ "$reports" = 1 ] || fail "the SGR press reached the host $reports times, expected 1"
old=$(grep -aoF $'\e[M ,%' "$E2E_DIR/record" | wc -l)
[ "$old" = 1 ] || fail "the old form's press reached the host $old times, expected 1"
# The last mouse sequence the client wrote to its terminal turns the reports off.
last=$(grep -aoE $'\e\\[\\?10(0[0-3]|06)[hl]' "$E2E_DIR/terminal" | tail -4 | tr -d '\033' | tr '\n' ' ')
[ "$last" = "[?1006l [?1003l [?1002l [?1000l " ] || fail "the client's last mouse sequences: $last"
echo "PASS mouse $E2E_CLIENT"
