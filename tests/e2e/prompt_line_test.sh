#!/usr/bin/env bash
# The prompt line in a window of $1 columns with WindowSize=yes: a 60-character missing file
# name typed into the file send's prompt and its "Can't open" message, then a LogDir so long
# that the log's name prompt and its message are wider than the row. Each is clipped to the
# bottom row; afterwards the terminal rows are as they were, the bottom row is blank, the
# cursor is back, and the host's next line lands on the cursor's row.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss

press() { "${E2E_TMUX[@]}" send-keys -t mivo "$@"; }
cursor() { "${E2E_TMUX[@]}" display -p -t mivo '#{cursor_x} #{cursor_y}'; }
terminal_rows() { screen | sed -n '1,24p'; }
prompt_row() { screen | sed -n '25p' | sed 's/[[:space:]]*$//'; }

# Waits until the bottom row is blank again.
wait_prompt_row_blank() {
    local deadline=$((SECONDS + 10))
    while [ -n "$(prompt_row)" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the prompt row stayed: $(prompt_row)"
        sleep 0.02
    done
}

# The prompt row is exactly $1 cut at the row's end; the terminal rows are still $2.
expect_prompt() {
    local deadline=$((SECONDS + 10)) want=${1:0:$COLUMNS_UNDER_TEST}
    want=${want%"${want##*[![:space:]]}"}
    until [ "$(prompt_row)" = "$want" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "prompt row: '$(prompt_row)', expected '$want'"
        sleep 0.02
    done
    [ "$(terminal_rows)" = "$2" ] || fail "the terminal rows moved under the prompt"
}

# After a prompt: the terminal rows and the cursor as before ($1, $2); the host's answer $4 to
# the line $3 (not echoed) comes right below the line that was above the cursor.
expect_back_and_next_line() {
    wait_prompt_row_blank
    [ "$(terminal_rows)" = "$1" ] || fail "the terminal rows changed after the prompt"
    # The frame that puts the cursor back may come after the one that blanks the row.
    local deadline=$((SECONDS + 10))
    until [ "$(cursor)" = "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "cursor at $(cursor), expected $2"
        sleep 0.02
    done
    local above
    above=$(screen | sed -n "${2#* }p" | sed 's/[[:space:]]*$//')
    type_line "$3"
    wait_screen "$4"
    [ "$(screen | sed 's/[[:space:]]*$//' | grep -A1 -xF -- "$above" | tail -1)" = "$4" ] ||
        fail "the host's answer is not right below '$above'"
}

COLUMNS_UNDER_TEST=$1
{
    echo "wait-ttype"
    echo "greet"
    echo "echo off"
    for i in $(seq 1 30); do echo "send line $i\\r\\n"; done
    echo "expect [a]\\r"
    echo "send first after the prompt\\r\\n"
    echo "expect [b]\\r"
    echo "send second after the prompt\\r\\n"
    echo "expect [c]\\r"
    echo "close"
} >"$E2E_DIR/script"
start_demo_host --script "$E2E_DIR/script"
log_dir="/no/such/folder/$(printf 'd%.0s' $(seq 1 100))"
install_client "TermType=vt100" "WindowSize=yes" "LogDir=$log_dir" "*Commands" 's:$SEND' 'r:$RECORD'
E2E_COLS=$COLUMNS_UNDER_TEST start_client 127.0.0.1 "$DEMO_PORT"
# The picture once the line end after line 30 has put the cursor below it.
below_line_30() {
    [ "$(cursor)" = "0 $(terminal_rows | sed 's/[[:space:]]*$//' | grep -nxF 'line 30' | cut -d: -f1)" ]
}
wait_until below_line_30
rows=$(terminal_rows)
at=$(cursor)

name="/no/such/folder/$(printf 'x%.0s' $(seq 1 44))"  # 60 characters
press M-s
expect_prompt " File name  >" "$rows"
press -l "$name"
field=$((COLUMNS_UNDER_TEST - 14))
expect_prompt " File name  > ${name:$((${#name} >= field ? ${#name} - field + 1 : 0))}" "$rows"
press Enter
expect_prompt "Can't open $name [ Hit any key ]  >" "$rows"
press Space
expect_back_and_next_line "$rows" "$at" "[a]" "first after the prompt"

rows=$(terminal_rows)
at=$(cursor)
proposal="$log_dir/$(date +%y%m%d).log"
press M-r
expect_prompt " Record session  > OFF" "$rows"
press Space Enter
field=$((COLUMNS_UNDER_TEST - 17))
expect_prompt " LogFile name  > ${proposal:$((${#proposal} - field + 1))}" "$rows"
press Enter
expect_prompt "Can't open $proposal [ Hit any key ]  >" "$rows"
press Space
expect_back_and_next_line "$rows" "$at" "[b]" "second after the prompt"

type_line "[c]"
wait_screen " << Connection refused >>"
expect_status 0
expect_demo_host_success
echo "PASS prompt line in $COLUMNS_UNDER_TEST columns"
