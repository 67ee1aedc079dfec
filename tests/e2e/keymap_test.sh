#!/usr/bin/env bash
# KeyMap=VT220 and TermType=mivo against inetutils-telnetd (port 23 in the test's own network
# namespace) with bash behind it, keys typed as tmux sends them. $1 is the case:
#   typing  Backspace erases in cat and in read -s; Delete deletes under the cursor in bash;
#           Alt+b and Ctrl+Left move back a word; an Alt+letter with a macro still runs it
#   curses  every key of the map, modified keys among them, reaches a curses program as its
#           terminfo names it (Shift+Up as kri); Home and End in vim
#   paste   a three-line paste runs nothing until Enter while bash has bracketed paste on, and
#           runs each line at once with it off
#   mouse   a curses program that asks for the mouse through the mivo entry gets a click at
#           its cell (as tmux reports it to the pane); its end turns the pane's reports off
# Each case leaves with the bound Alt+Q ($EXIT).
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
[ -x "${KEY_PROBE:-}" ] && [ -d "${MIVO_TERMINFO:-}" ] || fail "KEY_PROBE and MIVO_TERMINFO must be set"


wait_prompt() { wait_shell_prompt 'bash$'; }

# Waits until a line of the screen is exactly $1, $2 times (default once): the host's output,
# never the typed command that holds it.
wait_line() {
    local deadline=$((SECONDS + 10))
    until [ "$(count_lines "$1")" = "${2:-1}" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no line $1 (${2:-1} times)"
        sleep 0.02
    done
}

mkdir "$E2E_DIR/home"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export HOME=$(printf '%q' "$E2E_DIR/home") TERMINFO=$(printf '%q' "$MIVO_TERMINFO") PS1='bash\$ '
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
cd "\$HOME"
exec bash --noprofile --norc -i
SHELL
chmod +x "$E2E_DIR/shell"
start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork
install_client "TermType=mivo" "KeyMap=VT220" "*Commands" 'm:echo "mac:$((6*7))."\r' 'q:$EXIT'
start_client 127.0.0.1 "$SERVER_PORT"
wait_prompt
type_line 'echo "T=$TERM."'
wait_screen "T=mivo."
wait_prompt

case $1 in
typing)
    # Once the line before cat has run, bash has given the terminal back to the line discipline,
    # which then takes Backspace as an erase.
    type_line 'echo "cat:$((6*7))."; cat'
    wait_line "cat:42."
    press -l abX
    press BSpace
    press -l c
    press Enter
    wait_line abc 2  # the line as typed, then as cat writes it
    press C-d
    wait_prompt
    type_line 'read -s -p "pw:" v; echo "got:$v."'
    wait_screen "pw:"
    press -l secX
    press BSpace
    press -l t
    press Enter
    wait_line "pw:got:sect."  # read -s echoes no line end
    wait_prompt
    press -l 'echo abcd'
    press Left Left DC Enter
    wait_line abd
    wait_prompt
    press -l 'echo one two'
    press M-b
    press -l X
    press Enter
    wait_line "one Xtwo"
    wait_prompt
    # tmux sends Ctrl+Left and Ctrl+Right as xterm does, ESC [ 1 ; 5 D and C, which Debian's
    # /etc/inputrc binds to backward-word and forward-word (to the end of the word).
    press -l 'echo three four'
    press C-Left C-Left
    press -l Y
    press C-Right
    press -l Z
    press Enter
    wait_line "YthreeZ four"
    wait_prompt
    press M-m
    wait_line "mac:42."
    ;;
curses)
    keys=(Up Down Right Left Home End IC DC PPage NPage BSpace BTab
          F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12)
    names="KEY_UP KEY_DOWN KEY_RIGHT KEY_LEFT KEY_HOME KEY_END KEY_IC KEY_DC KEY_PPAGE KEY_NPAGE"
    names+=" KEY_BACKSPACE KEY_BTAB"
    for n in $(seq 1 12); do names+=" KEY_F($n)"; done
    # With modifiers, as tmux sends them (xterm's form): the names of the mivo entry.
    keys+=(S-Up S-Down S-Left S-Right C-Up C-Down C-Left C-Right M-Left C-S-Right C-M-S-Up
           S-Home C-End M-IC C-DC C-PPage S-NPage S-F1 S-F12 C-F1 C-S-F5 M-F10 M-S-F3)
    names+=" KEY_SR KEY_SF KEY_SLEFT KEY_SRIGHT kUP5 kDN5 kLFT5 kRIT5 kLFT3 kRIT6 kUP8"
    names+=" KEY_SHOME kEND5 kIC3 kDC5 kPRV5 KEY_SNEXT"
    names+=" KEY_F(13) KEY_F(24) KEY_F(25) KEY_F(41) KEY_F(58) KEY_F(63)"
    type_line "$KEY_PROBE $(printf '%q' "$E2E_DIR/keys.out")"
    wait_screen "probe ready"
    # Each key pressed once the probe has read the one before: ncurses reads each sequence whole.
    probe_has_read() { [ "$(wc -l <"$E2E_DIR/keys.out")" -ge "$1" ]; }
    read_keys=0
    for key in "${keys[@]}"; do
        press "$key"
        read_keys=$((read_keys + 1))
        wait_until probe_has_read "$read_keys"
    done
    press -l q
    wait_screen "bash$"  # on a row the probe wrote: clear it
    type_line clear
    wait_prompt
    got=$(tr '\n' ' ' <"$E2E_DIR/keys.out" | sed 's/ $//')
    [ "$got" = "$names" ] || fail "the probe read: $got"
    type_line 'printf "abc\n" >f.txt; vim -u NONE -N -i NONE f.txt'
    wait_screen '"f.txt"'
    press -l A
    wait_screen "-- INSERT --"
    press Home
    press -l X
    press End
    press -l Y
    press Escape
    wait_gone "-- INSERT --"  # a lone Esc, not Alt with the next key
    type_line ':wq'
    wait_prompt
    [ "$(cat "$E2E_DIR/home/f.txt")" = XabcY ] || fail "vim wrote: $(cat "$E2E_DIR/home/f.txt")"
    ;;
paste)
    # Each line's output differs from the line itself, so it shows only when the line runs.
    "${E2E_TMUX[@]}" set-buffer -b lines $'echo A$((40+1))\necho B$((40+2))\necho C$((40+3))'
    "${E2E_TMUX[@]}" paste-buffer -p -b lines -t mivo
    # A line run as it arrived would have shown its output before the last line's echo.
    wait_screen 'echo C$((40+3))'
    expect_screen_lacks "A41"
    press Enter
    wait_line C43
    wait_line A41
    wait_prompt
    type_line "bind 'set enable-bracketed-paste off'; clear"
    wait_line A41 0  # the first paste's output cleared away
    wait_prompt
    "${E2E_TMUX[@]}" paste-buffer -p -b lines -t mivo
    wait_line A41
    wait_line B42
    expect_screen_lacks "C43"  # the last line has no line end: it waits for Enter
    press Enter
    wait_line C43
    ;;
mouse)
    pane_mouse() { "${E2E_TMUX[@]}" display -p -t mivo '#{mouse_standard_flag}#{mouse_sgr_flag}'; }
    type_line "$KEY_PROBE $(printf '%q' "$E2E_DIR/keys.out") mouse"
    wait_screen "probe ready"
    deadline=$((SECONDS + 10))
    until [ "$(pane_mouse)" = 11 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the pane's mouse reports: $(pane_mouse)"
        sleep 0.02
    done
    # A press, then a release once the probe has the press: ncurses reads each report whole.
    for report in '\e[<0;12;5M:press' '\e[<0;12;5m:release'; do
        "${E2E_TMUX[@]}" send-keys -t mivo -H $(printf "${report%:*}" | od -An -tx1)
        deadline=$((SECONDS + 10))
        until grep -q "${report#*:}" "$E2E_DIR/keys.out"; do
            [ "$SECONDS" -lt "$deadline" ] || fail "the probe never read a ${report#*:}"
            sleep 0.02
        done
    done
    press -l q
    wait_screen "bash$"
    [ "$(pane_mouse)" = 00 ] || fail "the pane's mouse reports after the probe: $(pane_mouse)"
    type_line clear
    wait_prompt
    got=$(tr '\n' ',' <"$E2E_DIR/keys.out")
    [ "$got" = "KEY_MOUSE 11 4 press,KEY_MOUSE 11 4 release," ] || fail "the probe read: $got"
    ;;
*) fail "unknown case $1" ;;
esac
wait_prompt
press M-q
wait_screen " *** Session aborted by user ***"
expect_status 0
echo "PASS keymap $1"
