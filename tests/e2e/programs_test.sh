#!/usr/bin/env bash
# Everyday programs on a Debian host, through the client with the sample mivo.cfg and through
# Debian's telnet, side by side in two identical 80 x 24 tmux panes: both log in for real to
# inetutils-telnetd on port 23 (as a test user of the host's own, in a mount namespace of the
# server's), each program gets the same keys (and mouse reports: a click in mc, the wheel in
# less) in both, and after each group of keys the two screens, once settled, are compared cell
# by cell with their colours as the PC shows them (pc_screen.py). $1 is one of:
#   table     the sixteen programs (or those named after $2, by the names in PROGRAMS); prints a
#             table program by program and fails when one differs
#   htop_f10  htop started and left with F10 ten times in both panes: every time in both
#   slow_vim  the panes on a link with a 200 ms round trip (wirefilter between two VDE hubs):
#             vim's arrow keys in insert mode move, as with telnet
# $2 names the client, mivo-pctcp (the default) or mivo-pd. Telnet's pane says TERM=xterm,
# the type the client's session settles on with the sample on a host without Mivo's entry, so
# that what differs is the client's and not the types'; TELNET_TERM= (empty) gives it the
# pane's own (tmux-256color), TELNET_TERM=NAME another.
E2E_CLIENT=${2:-mivo-pctcp}
TELNET_TERM=${TELNET_TERM-xterm}
source "$(dirname "$0")/e2e_lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/login_lib.sh"
need tmux ss telnet python3
need_login_host

MODE=${1:?table, htop_f10 or slow_vim}
PANES=(mivo telnet)
# Both panes under one tmux server whose panes say tmux-256color, as a user's tmux does today:
# telnet passes it on, the client answers with its own types.
printf 'set -g default-terminal tmux-256color\nset -g history-limit 100\n' >"$E2E_DIR/tmux.conf"
E2E_TMUX=(tmux -u -L "mivo-e2e-$$" -f "$E2E_DIR/tmux.conf")

# The user's home with what the programs work on.
make_home() {
    local home=$1
    make_login_home "$home"
    cat >"$home/hello.py" <<'PY'
#!/usr/bin/env python3
"""A small program to look at."""
import sys


def greet(name, times=2):
    # Say hello a few times.
    for i in range(times):
        print(f"Hello, {name}! ({i})")
    return 0


if __name__ == "__main__":
    sys.exit(greet(sys.argv[1] if len(sys.argv) > 1 else "world"))
PY
    seq -f 'line %g of some notes' 1 40 >"$home/notes.txt"
    # After M-x emacs-version, Emacs shows a shorter way to run it some time after the version:
    # the two panes, read a moment apart, would show one each.
    printf '(setq extended-command-suggest-shorter nil)\n' >"$home/.emacs"
    mkdir -p "$home/colours/folder" "$home/colours/shared"
    chmod 1777 "$home/colours/shared"
    printf '#!/bin/sh\n' >"$home/colours/script.sh"
    chmod 755 "$home/colours/script.sh"
    touch "$home/colours/archive.tar.gz" "$home/colours/picture.png" "$home/colours/plain.txt"
    ln -s plain.txt "$home/colours/link"
    ln -s missing "$home/colours/dangling"
    mkfifo "$home/colours/fifo"
    mkdir "$home/colours/folder/inner"
    touch "$home/colours/folder/one.txt" "$home/colours/folder/two.txt"
    touch -h -d '2024-01-02 03:04:05' "$home/colours/folder"/* "$home/colours"/* "$home/colours"
    make_repo "$home/repo"
}

# A Git history with a branch and merges, its dates and names fixed.
make_repo() {
    local n=0
    commit() {
        n=$((n + 1))
        echo "$n" >>"$1/file"
        git -C "$1" add file
        GIT_AUTHOR_DATE="2024-01-0$((n % 9 + 1))T10:00:00Z" GIT_COMMITTER_DATE="2024-01-0$((n % 9 + 1))T10:00:00Z" \
            git -C "$1" commit -q -m "$2"
    }
    git init -q -b main "$1"
    git -C "$1" config user.name "Test User"
    git -C "$1" config user.email test@example.invalid
    commit "$1" "First commit"
    commit "$1" "Add the file"
    git -C "$1" checkout -q -b feature
    commit "$1" "Feature: part one"
    commit "$1" "Feature: part two"
    git -C "$1" checkout -q main
    echo x >"$1/other"
    git -C "$1" add other
    GIT_AUTHOR_DATE=2024-01-05T12:00:00Z GIT_COMMITTER_DATE=2024-01-05T12:00:00Z \
        git -C "$1" commit -q -m "Another file on main"
    GIT_AUTHOR_DATE=2024-01-06T12:00:00Z GIT_COMMITTER_DATE=2024-01-06T12:00:00Z \
        git -C "$1" merge -q --no-ff -m "Merge branch 'feature'" feature
    git -C "$1" tag v1.0
    commit "$1" "After the merge"
}

pane_capture() { "${E2E_TMUX[@]}" capture-pane -p -e -t "$1" 2>/dev/null; }

# The pane's screen as the PC shows it, then its cursor (hidden or row,column).
pc_screen() {
    pane_capture "$1" | python3 "$HERE/pc_screen.py"
    "${E2E_TMUX[@]}" display -p -t "$1" 'cursor #{?cursor_flag,#{cursor_y}#,#{cursor_x},hidden}'
}

keys() { local pane; for pane in "${PANES[@]}"; do "${E2E_TMUX[@]}" send-keys -t "$pane" "$@"; done; }
type_text() { keys -l -- "$1"; }
type_enter() { type_text "$1"; keys Enter; }

# A mouse report as the user's terminal sends it in the SGR form: button code $1 at column $2,
# row $3, M pressed or m released ($4). The client's pane reads it as tmux's report; telnet's
# passes it on to a host that asked for the SGR form (mc and less do).
mouse() { keys -H $(printf '\e[<%d;%d;%d%s' "$1" "$2" "$3" "$4" | od -An -tx1); }

# After a program that asked for the mouse: no pane's terminal still sends mouse reports.
expect_mouse_off() {
    local pane flags
    for pane in "${PANES[@]}"; do
        flags=$("${E2E_TMUX[@]}" display -p -t "$pane" '#{mouse_any_flag}#{mouse_sgr_flag}')
        [ "$flags" = 00 ] || [ -n "$DIFFERENCE" ] || DIFFERENCE="$1: $pane's terminal still reports the mouse ($flags)"
    done
}

# Waits up to $1 seconds until every pane shows the text $2, then until each pane's screen
# stays the same over three looks 0.2 s apart. Prints the panes that never showed it.
settle() {
    local limit=$1 text=${2:-} deadline=$((SECONDS + $1)) pane missing
    for pane in "${PANES[@]}"; do
        until [ -z "$text" ] || pane_text "$pane" | grep -qF -- "$text"; do
            [ "$SECONDS" -lt "$deadline" ] || { missing+=" $pane"; break; }
            sleep 0.05
        done
    done
    local -A last=() same=()
    local now stable
    while [ "$SECONDS" -lt "$deadline" ]; do
        stable=1
        for pane in "${PANES[@]}"; do
            now=$(pc_screen "$pane")
            if [ "$now" = "${last[$pane]:-}" ]; then
                same[$pane]=$((${same[$pane]:-0} + 1))
            else
                same[$pane]=0
                last[$pane]=$now
            fi
            [ "${same[$pane]}" -ge 2 ] || stable=0
        done
        [ "$stable" = 1 ] && break
        sleep 0.2
    done
    echo "${missing:-}"
}

# The program being compared, its first difference, and the table's lines.
PROGRAM=""
DIFFERENCE=""
TABLE=()
declare -A RESULT=()

# Compares the panes once settled (up to $2 seconds, until both show $3): the whole screen
# with the cursor, or with $4 only the rows a sed address picks (e.g. "2,\$" or "/PID/,\$").
# The first difference of a program is kept with the step's name $1.
compare() {
    local step=$1 limit=$2 text=${3:-} rows=${4:-} missing
    missing=$(settle "$limit" "$text")
    pc_screen mivo >"$E2E_DIR/screen.mivo"
    pc_screen telnet >"$E2E_DIR/screen.telnet"
    [ -n "$DIFFERENCE" ] && return
    if [ -n "$missing" ]; then
        DIFFERENCE="$step: '$text' never showed in$missing"
    elif [ -n "$rows" ]; then
        local a b
        a=$(sed '$d' "$E2E_DIR/screen.mivo" | sed -n "${rows}p")
        b=$(sed '$d' "$E2E_DIR/screen.telnet" | sed -n "${rows}p")
        [ "$a" = "$b" ] || DIFFERENCE="$step: $(first_difference <(echo "$a") <(echo "$b"))"
    elif ! cmp -s "$E2E_DIR/screen.mivo" "$E2E_DIR/screen.telnet"; then
        DIFFERENCE="$step: $(first_difference "$E2E_DIR/screen.mivo" "$E2E_DIR/screen.telnet")"
    fi
    if [ -n "$DIFFERENCE" ]; then
        {
            echo "=== $PROGRAM, $DIFFERENCE"
            diff "$E2E_DIR/screen.mivo" "$E2E_DIR/screen.telnet" || true
            local pane
            for pane in "${PANES[@]}"; do echo "--- $pane:"; pane_text "$pane"; done
        } >>"$E2E_DIR/differences"
    fi
}

# The first row where two normalised screens differ, both ways.
first_difference() {
    paste -d '\n' "$1" "$2" | awk '
        NR % 2 { a = $0; next }
        a != $0 { printf "row %d: client \"%s\", telnet \"%s\"", NR / 2, a, $0; exit }'
}

# Starts the client (sample mivo.cfg) in pane mivo and Debian's telnet in pane telnet, both to
# $1 (the client's address may differ: $2), run through the prefix words in E2E_WRAP and
# TELNET_WRAP; logs both in.
start_panes() {
    local address=$1 client_address=${2:-$1}
    install_client
    cp "$HERE/../../config/mivo.cfg" "$E2E_DIR/mivo.cfg"
    E2E_COLS=80 E2E_ROWS=24 start_client "$client_address"
    "${E2E_TMUX[@]}" new-session -d -s telnet -x 80 -y 24 \
        "LANG=C.UTF-8 ${TELNET_TERM:+TERM=$TELNET_TERM} ${TELNET_WRAP:-} telnet $address; exec sleep 600"
    log_in mivo
    log_in telnet
    type_enter clear
    compare "login" 20 "$PROMPT"
}

# True when the pane's cursor row is the shell's prompt.
at_prompt() {
    local row
    row=$("${E2E_TMUX[@]}" display -p -t "$1" '#{cursor_y}')
    pane_text "$1" | sed -n "$((row + 1))p" | grep -q "^$PROMPT *$"
}

# After a program: both panes back at the shell's prompt (a pane that is not gets Ctrl+C and
# then a new login), then a cleared screen for the next one.
back_to_shell() {
    local pane deadline
    for pane in "${PANES[@]}"; do
        deadline=$((SECONDS + 10))
        until at_prompt "$pane"; do
            if [ "$SECONDS" -ge "$deadline" ]; then
                [ -n "$DIFFERENCE" ] || DIFFERENCE="no shell prompt after it in $pane"
                relog "$pane"
                break
            fi
            sleep 0.1
        done
    done
    type_enter clear
    settle 10 >/dev/null
}

# A pane whose program never ended: its session closed and logged in again.
relog() {
    "${E2E_TMUX[@]}" kill-session -t "$1"
    if [ "$1" = mivo ]; then
        rm -f "$E2E_DIR/status"
        E2E_COLS=80 E2E_ROWS=24 start_client "$CLIENT_ADDRESS"
    else
        "${E2E_TMUX[@]}" new-session -d -s telnet -x 80 -y 24 \
            "LANG=C.UTF-8 ${TELNET_TERM:+TERM=$TELNET_TERM} ${TELNET_WRAP:-} telnet $SERVER_ADDRESS; exec sleep 600"
    fi
    log_in "$1"
}

# Runs the program function $1 (named prog_$1) and records its line of the table.
run_program() {
    PROGRAM=$1
    DIFFERENCE=""
    local start=$SECONDS
    "prog_$1"
    back_to_shell
    if [ -z "$DIFFERENCE" ]; then RESULT[$1]=same; else RESULT[$1]=$DIFFERENCE; fi
    TABLE+=("$(printf '%-10s %-5s %3ds  %s' "$1" "$([ -z "$DIFFERENCE" ] && echo same || echo DIFF)" \
        "$((SECONDS - start))" "$DIFFERENCE")")
}

prog_bash() {
    type_text "echo one two three"
    compare "typed" 10 "three"
    keys Left Left Left Left Left
    compare "Left x5" 5
    type_text X
    keys Home
    type_text ': '
    keys End
    compare "insert, Home, End" 5 ": echo"
    keys C-Left C-Left
    type_text W
    keys M-b M-b
    type_text A
    compare "Ctrl+Left, Alt+b" 5
    keys C-e C-w C-u
    type_text "printf '%s\n' first"
    keys Enter
    compare "Ctrl+W, Ctrl+U, Enter" 5 "first"
    keys Up
    compare "Up" 5
    keys C-c
    compare "Ctrl+C" 5 "^C"
}

prog_vim() {
    type_enter "vim hello.py"
    compare "open" 15 '"hello.py"'
    keys j j j j j j w
    compare "j, w" 5
    keys i
    keys Down Down Right Right
    type_text "Z"
    keys Up Left
    compare "insert mode arrows" 5 "INSERT"
    keys Escape
    type_text ":q!"
    keys Enter
    compare "quit" 10 "$PROMPT"
}

prog_nano() {
    type_enter "nano notes.txt"
    compare "open" 15 "notes.txt"
    keys Down Down End
    type_text " and more"
    keys C-k Down C-u
    compare "type, cut, paste" 5 "notes.txt *"
    keys C-x
    compare "Ctrl+X" 5 "Save modified buffer"
    type_text n
    compare "quit" 10 "$PROMPT"
}

prog_less_man() {
    type_enter "man ls"
    compare "open" 20 "NAME"
    keys Space
    compare "Space" 5
    type_text "/sort"
    keys Enter
    compare "search" 5
    type_text q
    compare "quit" 10 "$PROMPT"
    type_enter "clear; less --mouse notes.txt"
    compare "less --mouse" 15 "line 23 of"
    mouse 65 10 10 M
    mouse 65 10 10 M
    compare "wheel down x2" 5 "line 25 of"
    mouse 64 10 10 M
    compare "wheel up" 5
    type_text q
    compare "quit less" 10 "$PROMPT"
    expect_mouse_off "less quit"
}

prog_htop() {
    # PID 1 alone (the server); the meters above the list are live figures: from the list's
    # header row on.
    type_enter "htop -d 100 -p 1"
    compare "open" 15 "F10Quit" '/PID USER/,$'
    keys F1
    compare "F1 help" 5 "CPU usage bar"
    keys Escape
    compare "back" 5 "F10Quit" '/PID USER/,$'
    keys F10
    compare "F10" 10 "$PROMPT"
}

prog_mc() {
    # Both panels in a folder whose entries and parent keep their dates: a listing of the home
    # shows the minute each pane's programs wrote to it.
    type_enter "mc colours/folder colours/folder"
    compare "open" 20 "Quit"
    keys Down Down
    compare "Down x2" 5
    keys F9
    compare "F9 menu bar" 5
    keys Down
    compare "Down into Left" 5 "Listing format"
    keys Escape Escape
    compare "menu closed" 5
    # A click on two.txt, the left panel's fourth entry (row 7).
    mouse 0 5 7 M
    mouse 0 5 7 m
    compare "click on an entry" 5
    local pane
    for pane in "${PANES[@]}"; do
        pane_text "$pane" | sed -n 20p | grep -qF "two.txt" ||
            [ -n "$DIFFERENCE" ] || DIFFERENCE="click on an entry: two.txt not selected in $pane"
    done
    keys F10
    compare "F10" 10 "$PROMPT"
    expect_mouse_off "mc quit"
}

prog_dialog() {
    type_enter "dialog --menu 'Pick one' 12 40 4 1 one 2 two 3 three 4 four; echo status \$?"
    compare "open" 15 "Pick one"
    keys Down Down
    compare "Down x2" 5
    keys Enter
    compare "Enter" 10 "status 0"
}

prog_whiptail() {
    type_enter "whiptail --yesno 'Keep going?' 10 40; echo answer \$?"
    compare "open" 15 "Keep going?"
    keys Tab
    compare "Tab" 5
    keys Enter
    compare "Enter" 10 "answer 1"
}

prog_ls() {
    type_enter "ls -l colours; ls colours"
    compare "listing" 10 "script.sh"
}

prog_git_log() {
    type_enter "git -C repo log --graph --color --oneline --decorate --all"
    compare "graph" 10 "First commit"
}

prog_python3() {
    type_enter "python3"
    compare "start" 15 ">>>"
    type_enter "x = [1, 2, 3]"
    type_enter "sum(x) * 7"
    compare "lines" 5 "42"
    keys Up
    keys Home
    type_text "print("
    keys End
    type_text ")"
    compare "Up, Home, End" 5 "print(sum"
    keys Enter
    keys C-d
    compare "Ctrl+D" 10 "$PROMPT"
}

prog_top() {
    # PID 1 alone (the server). The summary's figures are hidden with l, then t and m three
    # times each (on through bars and blocks to off), a key at a time: top takes keys that come
    # in one read as one unknown key.
    type_enter "top -d 100 -p 1"
    compare "open" 15 "PID USER" '/PID USER/,$'
    local key
    for key in l t t t m m m; do
        type_text "$key"
        settle 5 >/dev/null
    done
    compare "summary off" 5
    type_text z
    compare "z colour" 5
    type_text x
    compare "x column" 5
    type_text h
    compare "h help" 5 "Help for Interactive Commands"
    keys Escape
    compare "back" 5 "PID USER"
    type_text q
    compare "q" 10 "$PROMPT"
}

prog_tmux() {
    # The nested status line holds the session's number and a clock: rows 1 to 23 only.
    type_enter "tmux"
    compare "open" 15 "0:bash" "1,23"
    type_enter "echo inside tmux"
    compare "echo" 5 "inside tmux" "1,23"
    keys C-b %
    compare "split" 5 "" "1,23"
    type_enter exit
    compare "exit pane" 5 "" "1,23"
    type_enter exit
    compare "exit" 10 "[exited]"
}

prog_screen() {
    # Without its start-up message (-q): screen 4.9 leaves it up whatever the key, in both.
    type_enter "screen -q"
    compare "open" 15 "$PROMPT"
    type_enter "echo inside screen"
    compare "echo" 5 "inside screen"
    keys C-a
    type_text "?"
    compare "Ctrl+A ?" 5 "Screen key bindings"
    keys Enter
    compare "back" 5 "inside screen"
    type_enter exit
    compare "exit" 10 "screen is terminating"
}

prog_emacs() {
    type_enter "emacs -nw"
    compare "open" 30 "Welcome to GNU Emacs"
    keys M-x
    compare "M-x" 5 "M-x"
    type_text "emacs-version"
    keys Enter
    compare "emacs-version" 5 "GNU Emacs"
    keys C-x C-c
    compare "C-x C-c" 10 "$PROMPT"
}

prog_watch() {
    # Row 1 ends in the time.
    type_enter "watch -c -n 1 'ls --color=always -l colours'"
    compare "open" 15 "script.sh" "2,\$"
    keys C-c
    compare "Ctrl+C" 10 "$PROMPT"
}

PROGRAMS=(bash vim nano less_man htop mc dialog whiptail ls git_log python3 top tmux screen emacs watch)

table() {
    local name
    need vim man htop mc nano dialog whiptail git top screen emacs watch
    [ "$#" = 0 ] || PROGRAMS=("$@")
    for name in "${PROGRAMS[@]}"; do run_program "$name"; done
    local matching=0 differing=()
    echo "program    same? time   first difference"
    printf '%s\n' "${TABLE[@]}"
    for name in "${PROGRAMS[@]}"; do
        if [ "${RESULT[$name]}" = same ]; then matching=$((matching + 1)); else differing+=("$name"); fi
    done
    echo "$matching of ${#PROGRAMS[@]} programs as with telnet ($E2E_CLIENT)"
    if [ "${#differing[@]}" -gt 0 ]; then
        cat "$E2E_DIR/differences" >&2
        echo "FAIL: differ from telnet: ${differing[*]}" >&2
        exit 1
    fi
}

# htop started and left with F10 ten times in both panes; a pane where it stays gets q.
htop_f10() {
    local pane
    local -A quit=([mivo]=0 [telnet]=0)
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        type_enter "htop"
        for pane in "${PANES[@]}"; do wait_pane "$pane" "F10Quit"; done
        settle 10 >/dev/null
        keys F10
        for pane in "${PANES[@]}"; do
            local deadline=$((SECONDS + 5))
            until at_prompt "$pane" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
            if at_prompt "$pane"; then
                quit[$pane]=$((${quit[$pane]} + 1))
            else
                "${E2E_TMUX[@]}" send-keys -t "$pane" q
            fi
        done
        back_to_shell
    done
    echo "F10 quit htop ${quit[mivo]} of 10 times through $E2E_CLIENT, ${quit[telnet]} of 10 through telnet"
    [ "${quit[mivo]}" = 10 ] || fail "F10 quit htop ${quit[mivo]} of 10 times"
    [ "${quit[telnet]}" = 10 ] || fail "F10 quit htop through telnet only ${quit[telnet]} of 10 times"
}

# vim's arrow keys in insert mode: two lines changed where the arrows put the cursor.
slow_vim() {
    type_enter "vim notes.txt"
    compare "open" 30 '"notes.txt"'
    keys i
    keys Down
    keys Down
    keys Right
    keys Right
    keys Right
    type_text "<"
    keys Up
    keys Left
    type_text ">"
    keys Escape
    compare "arrows in insert mode" 30 "lin<e 3"
    local pane
    for pane in "${PANES[@]}"; do
        [ "$(pane_text "$pane" | sed -n 2,3p)" = $'lin>e 2 of some notes\nlin<e 3 of some notes' ] ||
            fail "$pane: rows 2 and 3 are: $(pane_text "$pane" | sed -n 2,3p)"
    done
    type_text ":q!"
    keys Enter
    compare "quit" 30 "$PROMPT"
    [ -z "$DIFFERENCE" ] || { cat "$E2E_DIR/differences" >&2; fail "over the slow link: $DIFFERENCE"; }
    echo "vim's arrows in insert mode over a 200 ms round trip: as with telnet"
}

case $MODE in
table)
    SERVER_ADDRESS=127.0.0.1
    if [ "$E2E_CLIENT" = mivo-pd ]; then CLIENT_ADDRESS=10.0.2.2; else CLIENT_ADDRESS=127.0.0.1; fi
    start_login_host "$SERVER_ADDRESS" make_home
    start_panes "$SERVER_ADDRESS" "$CLIENT_ADDRESS"
    [ -z "$DIFFERENCE" ] || fail "the screens differ after logging in: $DIFFERENCE"
    table "${@:3}"
    ;;
htop_f10)
    SERVER_ADDRESS=127.0.0.1
    if [ "$E2E_CLIENT" = mivo-pd ]; then CLIENT_ADDRESS=10.0.2.2; else CLIENT_ADDRESS=127.0.0.1; fi
    start_login_host "$SERVER_ADDRESS" make_home
    start_panes "$SERVER_ADDRESS" "$CLIENT_ADDRESS"
    htop_f10
    ;;
slow_vim)
    source "$HERE/lan_lib.sh"
    make_lan_bridge
    make_slow_link 100
    SERVER_ADDRESS=$LAN_HOST
    CLIENT_ADDRESS=$LAN_HOST
    if [ "$E2E_CLIENT" = mivo-pd ]; then
        mkdir -p "$E2E_DIR/net"
        printf 'MY_IP=192.168.7.20\r\nNETMASK=255.255.255.0\r\n' >"$E2E_DIR/net/WATTCP.CFG"
        E2E_WRAP="env MIVO_PKTDRV=tap:mivo0 WATTCP.CFG=$E2E_DIR/net"
    else
        E2E_WRAP="ip netns exec $PC_NS"
    fi
    TELNET_WRAP="ip netns exec $PC_NS"
    start_login_host "$SERVER_ADDRESS" make_home
    start_panes "$SERVER_ADDRESS" "$CLIENT_ADDRESS"
    slow_vim
    ;;
*) fail "unknown mode $MODE" ;;
esac
echo "PASS programs $MODE ($E2E_CLIENT)"
