#!/usr/bin/env bash
# Debian's inetutils-telnetd on port 23 with a shell in LANG=C.UTF-8, the client set to
# Kanji=UTF8 and TermType=mivo, side by side with Debian's telnet in a UTF-8 tmux pane of the
# host's 80 x 24: less of lines of 62 characters and ten arrows (one row each, the first page
# from line 1) and dialog --menu (its box, drawn once with the terminfo's line drawing and once
# with Unicode's box drawing) give the same rows. With AmbiguousWide=yes the arrows take two
# columns each, as a host that counts them wide expects.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat less dialog tic telnet
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
if [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi

tic -x -o "$E2E_DIR/terminfo" "$(dirname "$0")/../../terminfo/mivo/mivo.ti" ||
    fail "the mivo entry does not compile"
arrows="→→→→→→→→→→"
for i in $(seq -w 1 40); do printf '%s%s%s\n' "$i" "$(printf 'x%.0s' $(seq 60))" "$arrows"; done \
    >"$E2E_DIR/lines.txt"
# Typed text reaches the shell in 7 bits (the server's ISTRIP): what is not ASCII comes from files.
printf 'arrows %s|\n' "$arrows" >"$E2E_DIR/arrows.txt"
printf 'arrows →→→|\n' >"$E2E_DIR/three-arrows.txt"
cat >"$E2E_DIR/menu.sh" <<MENU
dialog --menu 'Pick one' 12 50 4 a 'first $arrows' b 'second ─┼─' c third
clear
MENU
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export LANG=C.UTF-8 PS1='# ' TERMINFO=$(printf '%q' "$E2E_DIR/terminfo")
cd $(printf '%q' "$E2E_DIR")
stty rows 24 cols 80
exec /bin/sh -i
SHELL
chmod +x "$E2E_DIR/shell"
# Port 23: the test runs in a namespace of its own (above).
start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr,fork \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork

# The host's 24 rows in a pane: the client's top 24 (its bottom row is its own prompt line).
rows_of() { "${E2E_TMUX[@]}" capture-pane -p -t "$1" | head -n 24 | sed 's/[[:space:]]*$//'; }
type_to() {
    "${E2E_TMUX[@]}" send-keys -t "$1" -l -- "$2"
    "${E2E_TMUX[@]}" send-keys -t "$1" Enter
}
wait_for() {
    local deadline=$((SECONDS + 10))
    until rows_of "$1" | grep -qF -- "$2"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1 never showed: $2"
        sleep 0.02
    done
}
# Waits until the pane's rows stay the same for half a second, then prints them.
settled_rows() {
    local before now deadline=$((SECONDS + 10))
    before=$(rows_of "$1")
    while :; do
        sleep 0.5
        now=$(rows_of "$1")
        [ "$now" = "$before" ] && break
        [ "$SECONDS" -lt "$deadline" ] || fail "$1 did not settle"
        before=$now
    done
    printf '%s\n' "$now"
}
wait_prompt() {
    local deadline=$((SECONDS + 10))
    until rows_of "$1" | grep -qx '#'; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt in $1"
        sleep 0.02
    done
}

# Runs the same programs in the pane $1 and keeps their rows in $E2E_DIR/$1.*.
run_programs() {
    local pane=$1
    wait_prompt "$pane"
    type_to "$pane" 'less lines.txt'
    wait_for "$pane" "lines.txt"
    settled_rows "$pane" >"$E2E_DIR/$pane.less"
    "${E2E_TMUX[@]}" send-keys -t "$pane" q
    type_to "$pane" "clear; sh menu.sh"
    wait_for "$pane" "Pick one"
    settled_rows "$pane" >"$E2E_DIR/$pane.menu"
    "${E2E_TMUX[@]}" send-keys -t "$pane" Escape
    wait_prompt "$pane"
    type_to "$pane" "NCURSES_NO_UTF8_ACS=1 sh menu.sh"
    wait_for "$pane" "Pick one"
    settled_rows "$pane" >"$E2E_DIR/$pane.unicode-menu"
    "${E2E_TMUX[@]}" send-keys -t "$pane" Escape
    wait_prompt "$pane"
}

install_client "Kanji=UTF8" "TermType=mivo"
start_client 127.0.0.1
type_to mivo 'echo "T=$TERM."'
wait_for mivo "T=mivo."
type_to mivo "cat arrows.txt"
wait_for mivo "arrows $arrows|"
run_programs mivo
type_to mivo exit
expect_status 0

"${E2E_TMUX[@]}" new-session -d -s telnet -x 80 -y 24 "LANG=C.UTF-8 telnet 127.0.0.1; exec sleep 600"
run_programs telnet

for i in 01 23; do
    grep -q "^${i}x" "$E2E_DIR/mivo.less" || fail "less does not show line $i on its own row"
done
for part in less menu unicode-menu; do
    diff "$E2E_DIR/telnet.$part" "$E2E_DIR/mivo.$part" >&2 || fail "$part: the rows differ from telnet's"
done
grep -qF "┌" "$E2E_DIR/mivo.menu" || fail "dialog's box is not drawn in lines"

# A host that counts the ambiguous characters two columns wide finds each arrow there.
"${E2E_TMUX[@]}" kill-session -t mivo
rm -f "$E2E_DIR/status"
install_client "Kanji=UTF8" "TermType=mivo" "AmbiguousWide=yes"
start_client 127.0.0.1
wait_prompt mivo
type_to mivo "cat three-arrows.txt"
wait_for mivo "arrows → → → |"
type_to mivo exit
expect_status 0
echo "PASS less and dialog in UTF-8 show as with telnet; AmbiguousWide=yes makes arrows wide"
