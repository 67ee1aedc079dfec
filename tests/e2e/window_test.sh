#!/usr/bin/env bash
# The PC screen in tmux windows of several sizes, against inetutils-telnetd on port 23 (only
# there does the client open the negotiation itself) with vim and less. $1 is one of:
#   rows24     80 x 24 and 80 x 25 without WindowSize: vim's ruler on the host's row 24, a
#              prompt over the last row and gone again whole
#   follow     WindowSize=yes in 120 x 40 and 80 x 24: stty size says the whole window, vim
#              fills it; a mode menu opens over row 24 and vim's ruler is back after; a
#              resize to 100 x 30 and back, beside Debian's telnet in a pane of the same size
#   small      60 x 20 without WindowSize: the one line; back to 80 x 25 the screen is there,
#              and after a resize and `clear` no cell is left
#   scrollback seq 1 200 and Japanese text reach tmux's history in order; in 80 x 25 and 80 x 24,
#              every line of seq 1 4000, and of seq 1 30000 the line for those left out, then
#              its last 10000 (ScrollbackLines' default)
# With $2 mivo-pd the packet-driver build reaches the server through its embedded network as
# 10.0.2.2 port 23.
E2E_CLIENT=${2:-mivo-pctcp}
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat vim less
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
[ "$E2E_IN_NETNS" = 1 ] || { echo "SKIP: port 23 needs a network namespace of the test's own"; exit $E2E_SKIP; }

start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr,fork EXEC:"/usr/sbin/telnetd -E /bin/sh",nofork

row() { screen | sed -n "${1}p"; }
resize() { "${E2E_TMUX[@]}" resize-window -t mivo -x "$1" -y "$2"; }

# Waits until row $1 of the screen holds the text $2.
wait_row() {
    local deadline=$((SECONDS + 10))
    until row "$1" | grep -qF -- "$2"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "row $1 never showed: $2"
        sleep 0.02
    done
}

# Checks the pane's history for the output of `clear; seq 1 $1` typed at the shell prompt in a
# new pane (so that every line that scrolls off is a number): from the first number on, every
# number in order up to the prompt, except where a line says how many were left out, which it
# must be exactly, each such line followed by ScrollbackLines numbers at least; one such line
# at least when there were more numbers than that, none when there were not. Prints what is
# wrong, if anything.
seq_history_fault() {
    "${E2E_TMUX[@]}" capture-pane -p -S - -t mivo | awk -v n="$1" -v kept=10000 '
        function fault(why) { print why; exit }
        { sub(/ +$/, "") }
        /^[0-9]+$/ || /^\[Mivo: / { started = 1 }
        started { line[++count] = $0 }
        END {
            while (count > 0 && line[count] == "") count--
            if (count == 0 || line[count] != "#") fault("no prompt after the output yet")
            next_number = 1; run = kept; marks = 0
            for (i = 1; i < count; i++) {
                if (line[i] ~ /^\[Mivo: [0-9]+ lines? left out of the scrollback\]$/) {
                    if (run < kept) fault("only " run " lines after a line for those left out")
                    left_out = line[i]; gsub(/[^0-9]/, "", left_out)
                    next_number += left_out; run = 0; marks++
                    continue
                }
                if (line[i] != next_number) fault("history line " i " is \"" line[i] "\", not " next_number)
                next_number++; run++
            }
            if (run < kept) fault("only " run " lines after the last line for those left out")
            if (next_number != n + 1) fault("the numbers end before " next_number ", not at " n)
            if (n > kept && marks == 0) fault("no line for those left out")
            if (n <= kept && marks > 0) fault("a line for those left out")
        }'
}

# Logs out, and closes the pane once the client has ended.
end_session() {
    type_line exit
    expect_status 0
    "${E2E_TMUX[@]}" kill-session -t mivo
    rm -f "$E2E_DIR/status"
}

# The output of a command typed at the shell, between two markers.
shell_says() {
    type_line "echo '<'\$($1)'>'"
    wait_screen "<$2>"
}

# Starts the client in a COLS x ROWS pane with the mivo.cfg lines given, up to the shell.
start_session() {
    E2E_COLS=$1 E2E_ROWS=$2
    shift 2
    install_client "TermType=vt220" "$@"
    if [ "$E2E_CLIENT" = mivo-pd ]; then
        start_client 10.0.2.2 23
    else
        start_client 127.0.0.1 23
    fi
    local deadline=$((SECONDS + 10))
    until [ "$(count_lines "#")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt"
        sleep 0.02
    done
}

# vim on a file of numbered lines, with its ruler on.
start_vim() {
    seq -f 'line %03g: the quick brown fox jumps over the lazy dog' 1 100 >"$E2E_DIR/text"
    type_line "vim -u NONE -i NONE -N -n -c 'set ruler' $E2E_DIR/text"
}

# The rows above row $1 are the file's lines, from the first.
expect_vim_rows_above() {
    local r
    for r in 1 $(($1 - 1)); do
        row "$r" | grep -qF "line $(printf %03d "$r"):" || fail "row $r is not line $r: $(row "$r")"
    done
}

# Leaves vim and waits for the shell's prompt: what is typed before it may go to vim, which
# discards the input it has not read as it restores the terminal.
quit_vim() {
    type_line ':q!'
    wait_shell_prompt "#"
}

# vim's ruler is on row $1 and on no other row; the rows above it are the file's lines.
expect_vim_rows() {
    wait_row "$1" "1,1"
    local stamped
    stamped=$(screen | grep -n '[0-9],[0-9]' | grep -v "^$1:" || true)
    [ -z "$stamped" ] || fail "the ruler stands in the text: $stamped"
    expect_vim_rows_above "$1"
}

case $1 in
rows24)
    for rows in 24 25; do
        start_session 80 "$rows" "*Commands" 'k:$LINEDELIM'
        start_vim
        expect_vim_rows 24
        press M-k
        wait_row "$rows" " Line delimiter "
        press Escape
        wait_gone "Line delimiter"
        expect_vim_rows 24
        quit_vim
        end_session
    done
    ;;
follow)
    start_session 120 40 "WindowSize=yes"
    shell_says "stty size" "40 120"
    end_session
    start_session 80 24 "WindowSize=Yes" "*Commands" 'k:$LINEDELIM'
    shell_says "stty size" "24 80"
    start_vim
    expect_vim_rows 24
    ruler=$(row 24)
    press M-k
    wait_row 24 " Line delimiter  > CRLF"
    expect_vim_rows_above 24
    press Escape
    wait_gone "Line delimiter"
    [ "$(row 24)" = "$ruler" ] || fail "row 24 after the menu: '$(row 24)', before: '$ruler'"
    expect_vim_rows 24
    resize 100 30
    expect_vim_rows 30
    # Debian's telnet in a pane of the same size, resized the same way, shows the same picture.
    "${E2E_TMUX[@]}" new-session -d -s ref -x 80 -y 24 "TERM=vt220 telnet 127.0.0.1 23"
    wait_ref() {
        local deadline=$((SECONDS + 10))
        until "${E2E_TMUX[@]}" capture-pane -p -t ref | grep -qF -- "$1"; do
            [ "$SECONDS" -lt "$deadline" ] ||
                fail "telnet never showed: $1 ($("${E2E_TMUX[@]}" capture-pane -p -t ref))"
            sleep 0.02
        done
    }
    wait_ref "#"
    "${E2E_TMUX[@]}" send-keys -t ref -l "vim -u NONE -i NONE -N -n -c 'set ruler' $E2E_DIR/text"
    "${E2E_TMUX[@]}" send-keys -t ref Enter
    wait_ref "1,1"
    "${E2E_TMUX[@]}" resize-window -t ref -x 100 -y 30
    same_window_as_telnet() { diff <(screen) <("${E2E_TMUX[@]}" capture-pane -p -t ref); }
    wait_until same_window_as_telnet
    resize 80 24
    expect_vim_rows 24
    quit_vim
    shell_says "stty size" "24 80"
    end_session
    ;;
small)
    start_session 80 25
    before=$(screen)
    resize 60 20
    wait_screen "Please enlarge the window to 80 x 24 (now 60 x 20)."
    # The line reaches the shell while the window is small: the file is there before the
    # window grows again.
    typed="echo typed while small | tee $E2E_DIR/typed"
    type_line "$typed"
    wait_file "$E2E_DIR/typed" "the line typed while small never ran"
    resize 80 25
    wait_screen "typed while small"
    expect_screen_lacks "Mivo needs"
    # The screen as it was, with the command typed at its prompt and what it printed: nothing
    # of the notice or of the small window is left in any row.
    expected=$(text_lines "$before" | sed "\$s#\$# $typed#"
        echo "typed while small"
        echo "#")
    deadline=$((SECONDS + 10))
    until [ "$(text_lines "$(screen)")" = "$expected" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the screen is not the one expected: $expected"
        sleep 0.02
    done
    resize 100 30
    resize 80 25
    type_line clear
    deadline=$((SECONDS + 10))
    until [ "$(screen | grep -c '[^[:space:]]' || true)" = 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "stale cells after clear"
        sleep 0.02
    done
    [ "$(row 1 | sed 's/ *$//')" = "#" ] || fail "after clear, row 1 is: $(row 1)"
    type_line exit
    expect_status 0
    ;;
scrollback)
    start_session 80 25
    type_line 'seq 1 200'
    history_numbers() {
        "${E2E_TMUX[@]}" capture-pane -p -S - -t mivo | grep -xE '[0-9]+ *' | sed 's/ *$//'
    }
    deadline=$((SECONDS + 10))
    until [ "$(history_numbers)" = "$(seq 1 200)" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "history holds: $(history_numbers | tr '\n' ' ')"
        sleep 0.02
    done
    seq -f '日本語のテキスト、行 %g です。' 1 60 >"$E2E_DIR/japanese"
    iconv -f UTF-8 -t SHIFT_JIS "$E2E_DIR/japanese" >"$E2E_DIR/japanese.sjis"
    type_line "cat $E2E_DIR/japanese.sjis"
    history_japanese() {
        "${E2E_TMUX[@]}" capture-pane -p -S - -t mivo | grep -F '日本語' | sed 's/ *$//'
    }
    deadline=$((SECONDS + 10))
    until [ "$(history_japanese)" = "$(cat "$E2E_DIR/japanese")" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "history holds: $(history_japanese)"
        sleep 0.02
    done
    end_session
    # A pane that keeps every line of the floods below in its history.
    "${E2E_TMUX[@]}" new-session -d -s history "exec sleep 600" \; set-option -g history-limit 100000
    for rows in 25 24; do
        for count in 4000 30000; do
            start_session 80 "$rows"
            type_line "clear; seq 1 $count"
            deadline=$((SECONDS + 20))
            while why=$(seq_history_fault "$count") && [ -n "$why" ]; do
                [ "$SECONDS" -lt "$deadline" ] || fail "80 x $rows, seq 1 $count: $why"
                sleep 0.1
            done
            end_session
        done
    done
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS window $1"
