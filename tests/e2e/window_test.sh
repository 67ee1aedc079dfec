#!/usr/bin/env bash
# The PC screen in tmux windows of several sizes, against inetutils-telnetd on port 23 (only
# there does the client open the negotiation itself) with vim and less. $1 is one of:
#   rows24     80 x 24 and 80 x 25 without WindowSize: vim's ruler on the host's row 24, a
#              prompt over the last row and gone again whole
#   follow     WindowSize=yes in 120 x 40 and 80 x 24: stty size says the terminal area, vim
#              fills it; a resize to 100 x 30 and back, beside Debian's telnet in a pane of
#              the same terminal area
#   small      60 x 20 without WindowSize: the one line; back to 80 x 25 the screen is there,
#              and after a resize and `clear` no cell is left
#   scrollback seq 1 200 and Japanese text reach tmux's history in order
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
    start_client 127.0.0.1 23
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

# vim's ruler is on row $1 and on no other row; the rows above it are the file's lines.
expect_vim_rows() {
    wait_row "$1" "1,1"
    local stamped
    stamped=$(screen | grep -n '[0-9],[0-9]' | grep -v "^$1:" || true)
    [ -z "$stamped" ] || fail "the ruler stands in the text: $stamped"
    local r
    for r in 1 $(($1 - 1)); do
        row "$r" | grep -qF "line $(printf %03d "$r"):" || fail "row $r is not line $r: $(row "$r")"
    done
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
        type_line ':q!'
        end_session
    done
    ;;
follow)
    start_session 120 40 "WindowSize=yes"
    shell_says "stty size" "39 120"
    end_session
    start_session 80 24 "WindowSize=Yes"
    shell_says "stty size" "23 80"
    start_vim
    expect_vim_rows 23
    resize 100 30
    expect_vim_rows 29
    # Debian's telnet in a pane as large as the terminal area, resized the same way, shows the
    # same picture.
    "${E2E_TMUX[@]}" new-session -d -s ref -x 80 -y 23 "TERM=vt220 telnet 127.0.0.1 23"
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
    "${E2E_TMUX[@]}" resize-window -t ref -x 100 -y 29
    sleep 0.5
    diff <(screen | head -29) <("${E2E_TMUX[@]}" capture-pane -p -t ref) ||
        fail "the window differs from Debian's telnet"
    resize 80 24
    expect_vim_rows 23
    type_line ':q!'
    shell_says "stty size" "23 80"
    end_session
    ;;
small)
    start_session 80 25
    before=$(screen)
    resize 60 20
    wait_screen "Please enlarge the window to 80 x 24 (now 60 x 20)."
    type_line "echo typed while small"
    sleep 0.5
    resize 80 25
    wait_screen "typed while small"
    expect_screen_lacks "Mivo needs"
    # The screen as it was, with the command typed at its prompt and what it printed: nothing
    # of the notice or of the small window is left in any row.
    expected=$(text_lines "$before" | sed '$s/$/ echo typed while small/'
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
    wait_screen "200"
    sleep 0.5
    numbers=$("${E2E_TMUX[@]}" capture-pane -p -S - -t mivo | grep -xE '[0-9]+ *' | sed 's/ *$//')
    [ "$numbers" = "$(seq 1 200)" ] || fail "history holds: $(echo "$numbers" | tr '\n' ' ')"
    seq -f '日本語のテキスト、行 %g です。' 1 60 >"$E2E_DIR/japanese"
    iconv -f UTF-8 -t SHIFT_JIS "$E2E_DIR/japanese" >"$E2E_DIR/japanese.sjis"
    type_line "cat $E2E_DIR/japanese.sjis"
    wait_screen "行 60 です。"
    sleep 0.5
    got=$("${E2E_TMUX[@]}" capture-pane -p -S - -t mivo | grep -F '日本語' | sed 's/ *$//')
    [ "$got" = "$(cat "$E2E_DIR/japanese")" ] || fail "history holds: $got"
    type_line exit
    expect_status 0
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS window $1"
