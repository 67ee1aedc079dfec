#!/usr/bin/env bash
# ZMODEM both ways against inetutils-telnetd on port 23 (in the test's own network namespace)
# with Debian's lrzsz behind it. $1 is the client (mivo-pctcp, or mivo-pd through its embedded
# network as 10.0.2.2), $2 the case:
#   receive  sz of an empty file, one byte and every byte value in one sz, then 10 MiB of random
#            bytes; a name ../../etc/x lands as x; a name taken gets a numbered one; two sz in
#            a row need no key (ZmodemReceive=yes)
#   ask      the default settings: each file sz offers is asked for, naming it, its size and
#            the download folder (~/Downloads of a HOME of the test's own), and with Y lands
#            there whole; with N nothing is written and sz ends cancelled
#   kanji    file names in Shift-JIS (Kanji=SJIS) and UTF-8 (Kanji=UTF8) both ways
#   send     rz of the same files, started by the host's rz and by the $ZSEND macro
#   cancel, prompt_esc, send_cancel, host_cancel, diskfull, silent
#            the ends out of order, each with the session log recorded: Esc during an sz, Esc
#            at rz's file prompt after 25 s, Esc during a send, the host's rz interrupted
#            during a send, an sz into a full DownloadDir, a host that opens a session and
#            then says nothing. The commands after the transfer on its line run and show
#            their lines, "echo first; echo second" typed once shows both, and neither the
#            screen nor the log holds a byte of the protocol
#   resume   an sz cancelled midway, then sz -r of the same file: it goes on from the part
#            kept (fewer bytes on the wire than the file) and lands whole
#   names    a name of 255 bytes lands whole; one of 71 characters still shows its bytes,
#            percent and rate on the progress row (then Esc)
#   cat_blob a file on the host holding a whole ZMODEM session for .bash_profile, shown with
#            cat: by default the question names the safe name _bash_profile, N writes nothing
#            and the host's prompt comes back, Y lands _bash_profile in the download folder;
#            with ZmodemReceive=no nothing is asked or written and the bytes show as text
#   links    sz of -rf and .profile into a DownloadDir where _profile is a dangling link and
#            _rf.part a live one, both pointing outside: each is asked for under its safe name
#            and lands under the next free one (_rf.1, _profile.1); both links stay links,
#            nothing is written through them
# Every file is compared by SHA-256 on the other side; the screen never shows a protocol byte
# (but with ZmodemReceive=no).
E2E_CLIENT=$1
CASE=$2
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat sz rz sha256sum
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
if [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi

HOST_DIR=$E2E_DIR/host
DOWNLOADS=$E2E_DIR/downloads
mkdir -p "$HOST_DIR/a/b" "$HOST_DIR/etc" "$DOWNLOADS" "$E2E_DIR/local"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export HOME=$(printf '%q' "$HOST_DIR") PS1='host\$ ' PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
cd "\$HOME"
exec sh -i
SHELL
chmod +x "$E2E_DIR/shell"
start_server socat TCP-LISTEN:23,bind=127.0.0.1,reuseaddr,fork \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork

press() { "${E2E_TMUX[@]}" send-keys -t mivo "$@"; }

# The last line of the terminal area (the screen but its last row, the prompt line) that is
# not blank, trailing blanks cut.
last_line() { screen | head -n -1 | sed '/^[[:space:]]*$/d' | tail -1 | sed 's/[[:space:]]*$//'; }

# The host's prompt on the last line (after rz's message, which has no line end).
wait_prompt() {
    local deadline=$((SECONDS + ${1:-20}))
    until [[ "$(last_line)" == *'host$' ]]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no host prompt"
        sleep 0.05
    done
}

# Waits until the prompt line (the screen's last row) shows $1 (within $2 seconds).
wait_prompt_line() {
    local deadline=$((SECONDS + ${2:-20}))
    until screen | tail -1 | grep -qF -- "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "prompt line never showed: $1"
        sleep 0.05
    done
}

# Waits until $1 lines of the screen begin with the host's prompt.
wait_host_prompts() {
    local deadline=$((SECONDS + 20))
    until [ "$(screen | grep -c '^host\$')" -ge "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no host prompt after the output"
        sleep 0.05
    done
}

# The session's result: the line with $1 (which needs no key), then the host's prompt.
expect_result() {
    wait_prompt_line "$1" "${2:-60}"
    wait_prompt
}

# The client with the Kanji code $1 and the settings after it, HOME of the test's own.
start_client_with() {
    install_client "TermType=vt100" "Kanji=$1" "${@:2}" "*Commands" 'z:$ZSEND'
    mkdir -p "$E2E_DIR/home"
    local address=127.0.0.1
    [ "$E2E_CLIENT" = mivo-pd ] && address=10.0.2.2
    E2E_WRAP="env HOME=$E2E_DIR/home" start_client "$address" 23
    wait_prompt
}

# Ends the session and the tmux server, for a new client.
end_session() {
    type_line exit
    expect_status 0
    rm "$E2E_DIR/status"
    kill_tmux
}

# Received files go to DOWNLOADS without a question.
start_session() { start_client_with "$1" "DownloadDir=$DOWNLOADS" "ZmodemReceive=yes"; }

# The session goes on: a command typed and answered.
expect_usable() {
    type_line 'echo "al""ive"'
    wait_screen alive
    wait_prompt
}

same_file() {
    [ -f "$2" ] || fail "no file $2"
    [ "$(sha256sum <"$1")" = "$(sha256sum <"$2")" ] || fail "$2 differs from $1"
}

# A received file: its bytes and its modification time as on the host.
same_received() {
    same_file "$1" "$2"
    [ "$(stat -c %Y "$1")" = "$(stat -c %Y "$2")" ] || fail "$2 has another modification time"
}

# The screen shows no byte of the protocol: no header's opening (ZPAD ZDLE, a CAN being
# shown as its glyph), no hex header, no run of CAN.
PROTOCOL_ON_SCREEN='B0[0-9a-f]{12}|\*\*|\*↑|↑↑'
expect_clean_screen() {
    if screen | grep -qaE "$PROTOCOL_ON_SCREEN"; then fail "the screen shows the protocol"; fi
}

# The session log (the client has ended) holds no byte of the protocol either.
expect_clean_log() {
    local log
    log=$(find "$E2E_DIR/log" -type f | head -1)
    [ -n "$log" ] || fail "no session log"
    [ -z "$1" ] || grep -aqF "[ZMODEM $1" "$log" || fail "the log lacks the result: $(tail -c 300 "$log")"
    if LC_ALL=C grep -aqE $'B0[0-9a-f]{12}|\\*\\*|\x18' "$log"; then
        fail "the log holds the protocol: $(LC_ALL=C grep -aoE $'.{0,20}(B0[0-9a-f]{12}|\\*\\*|\x18).{0,20}' "$log" | od -c | head)"
    fi
}

figure() { echo "FIGURE $E2E_CLIENT $CASE: $*"; }

# The bytes the host's end of the Telnet connection has sent so far.
wire_bytes() {
    ss -Htin state established '( sport = :23 )' | grep -o 'bytes_sent:[0-9]*' | head -1 |
        cut -d: -f2
}

# The line "$1=N." the host's command after the transfer shows; fails when N is 0.
failed_status() {
    local deadline=$((SECONDS + 20)) status=""
    until status=$(screen | grep -o "$1=[0-9]*\\." | tail -1) && [ -n "$status" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no line $1=N. after the transfer"
        sleep 0.05
    done
    [ "$status" != "$1=0." ] || fail "$1 ended with success"
    echo "$status"
}

# A session recorded into E2E_DIR/log, received files into DOWNLOADS without a question.
start_logged_session() {
    install_client "TermType=vt100" "Kanji=SJIS" "DownloadDir=$DOWNLOADS" "ZmodemReceive=yes" \
        "RecordLog=yes" "LogDir=$E2E_DIR/log" "$@"
    mkdir -p "$E2E_DIR/home" "$E2E_DIR/log"
    local address=127.0.0.1
    [ "$E2E_CLIENT" = mivo-pd ] && address=10.0.2.2
    E2E_WRAP="env HOME=$E2E_DIR/home" start_client "$address" 23
    wait_screen " LogFile name "
    press Enter
    wait_prompt
}

# Lines of the screen that end with $1 (trailing blanks ignored).
count_line_ends() {
    screen | sed 's/[[:space:]]*$//' |
        awk -v t="$1" 'length($0) >= length(t) && substr($0, length($0) - length(t) + 1) == t' | wc -l
}

# The lines of the commands typed after the transfer on its line (the first may follow what the
# host's program wrote last without a line end), then a line typed once after it: each shows
# whole.
expect_lines_after() {
    local deadline=$((SECONDS + 20))
    until [ "$(count_line_ends "$1")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the line after the transfer never showed: $1"
        sleep 0.05
    done
    local line
    for line in "${@:2}"; do
        local deadline=$((SECONDS + 20))
        until [ "$(count_lines "$line")" -ge 1 ]; do
            [ "$SECONDS" -lt "$deadline" ] || fail "the line after the transfer never showed: $line"
            sleep 0.05
        done
    done
    wait_prompt
    type_line 'echo first; echo second'
    for line in first second; do
        local deadline=$((SECONDS + 20))
        until [ "$(count_lines "$line")" -ge 1 ]; do
            [ "$SECONDS" -lt "$deadline" ] || fail "typed once, yet no line $line"
            sleep 0.05
        done
    done
    wait_prompt
    expect_clean_screen
}

every_byte() {
    # Every value, and the pairs that Telnet and ZMODEM care about.
    printf '\r\n\r\0\x11\x13\x18\x18\xff\xff\x91\x93\r@\r' >"$1"
    for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >>"$1"
}

case $2 in
receive)
    : >"$HOST_DIR/empty"
    printf x >"$HOST_DIR/one"
    touch -d "2001-02-03 04:05:06" "$HOST_DIR/one"
    every_byte "$HOST_DIR/every"
    head -c $((10 * 1024 * 1024)) /dev/urandom >"$HOST_DIR/random"
    printf 'outside\n' >"$HOST_DIR/etc/x"
    start_session SJIS
    type_line 'sz empty one every'
    expect_result "Received 3 files ($(($(stat -c %s "$HOST_DIR/every") + 1)) bytes)"
    for f in empty one every; do same_received "$HOST_DIR/$f" "$DOWNLOADS/$f"; done
    expect_clean_screen
    type_line 'sz random'
    expect_result "Received random (10485760 bytes)" 100
    same_received "$HOST_DIR/random" "$DOWNLOADS/random"
    type_line 'cd a/b && sz -f ../../etc/x; cd'
    expect_result "Received x (8 bytes)"
    same_file "$HOST_DIR/etc/x" "$DOWNLOADS/x"
    [ ! -e "$E2E_DIR/etc/x" ] || fail "a file was written outside DownloadDir"
    type_line 'sz one'
    expect_result "Received one.1 (1 byte)"
    same_file "$HOST_DIR/one" "$DOWNLOADS/one.1"
    [ "$(ls "$DOWNLOADS" | sort | tr '\n' ' ')" = "empty every one one.1 random x " ] ||
        fail "downloads hold: $(ls "$DOWNLOADS")"
    expect_clean_screen
    type_line 'sz empty; sz every'
    expect_result "Received every.1 ("
    same_file "$HOST_DIR/every" "$DOWNLOADS/every.1"
    ;;
ask)
    printf x >"$HOST_DIR/one"
    head -c $((1024 * 1024)) /dev/urandom >"$HOST_DIR/random"
    mkdir -p "$E2E_DIR/home/Downloads"
    DOWNLOADS=$E2E_DIR/home/Downloads
    start_client_with SJIS
    type_line 'sz one random'
    # The capture drops each question's last blank.
    wait_prompt_line " Receive one (1 byte) into $DOWNLOADS? (Y/N)"
    press y
    wait_prompt_line " Receive random (1048576 bytes) into $DOWNLOADS? (Y/N)"
    press Y
    expect_result "Received 2 files (1048577 bytes)"
    same_received "$HOST_DIR/one" "$DOWNLOADS/one"
    same_received "$HOST_DIR/random" "$DOWNLOADS/random"
    expect_clean_screen
    type_line 'sz one; echo "sz=$?."'
    wait_prompt_line " Receive one (1 byte) into $DOWNLOADS? (Y/N)"
    press n
    expect_result "Declined one, the host's session cancelled"
    wait_screen "sz="
    [ "$(screen | grep -o 'sz=[0-9]*\.' | tail -1)" != "sz=0." ] || fail "sz ended with success after N"
    [ "$(ls "$DOWNLOADS" | sort | tr '\n' ' ')" = "one random " ] || fail "downloads hold: $(ls "$DOWNLOADS")"
    expect_clean_screen
    ;;
send)
    : >"$E2E_DIR/local/empty"
    printf x >"$E2E_DIR/local/one"
    every_byte "$E2E_DIR/local/every"
    head -c $((10 * 1024 * 1024)) /dev/urandom >"$E2E_DIR/local/random"
    mkdir "$HOST_DIR/in" "$HOST_DIR/in2"
    start_session SJIS
    type_line 'cd in; rz; echo "rz=$?."'
    wait_prompt_line "File name"
    type_line "local/empty local/one local/every"
    expect_result "Sent 3 files ($(($(stat -c %s "$E2E_DIR/local/every") + 1)) bytes)"
    wait_screen "rz=0."
    for f in empty one every; do same_file "$E2E_DIR/local/$f" "$HOST_DIR/in/$f"; done
    expect_clean_screen
    type_line 'cd ../in2'
    wait_prompt
    # The macro asks first, then starts the host's rz; a pattern names the file.
    press M-z
    wait_prompt_line "File name"
    type_line "local/r*"
    expect_result "Sent random (10485760 bytes)" 100
    same_file "$E2E_DIR/local/random" "$HOST_DIR/in2/random"
    expect_clean_screen
    ;;
kanji)
    sjis=$(printf 'jp-\x93\xfa\x96\x7b.txt')
    utf8=$(printf 'jp-\xe6\x97\xa5\xe6\x9c\xac.txt')
    printf 'sjis\n' >"$HOST_DIR/$sjis"
    mkdir "$E2E_DIR/local/jp" "$HOST_DIR/in-sjis" "$HOST_DIR/in-utf8"
    printf 'local\n' >"$E2E_DIR/local/jp/$utf8"
    start_session SJIS
    type_line 'sz jp-*'
    expect_result "Received jp-"
    same_received "$HOST_DIR/$sjis" "$DOWNLOADS/$utf8"
    type_line 'cd in-sjis; rz; cd'
    wait_prompt_line "File name"
    type_line "local/jp/*"
    expect_result "Sent jp-"
    same_file "$E2E_DIR/local/jp/$utf8" "$HOST_DIR/in-sjis/$sjis"
    end_session
    rm "$DOWNLOADS/$utf8" "$HOST_DIR/$sjis"
    printf 'utf8\n' >"$HOST_DIR/$utf8"
    start_session UTF8
    type_line 'sz jp-*'
    expect_result "Received jp-"
    same_received "$HOST_DIR/$utf8" "$DOWNLOADS/$utf8"
    type_line 'cd in-utf8; rz; cd'
    wait_prompt_line "File name"
    type_line "local/jp/*"
    expect_result "Sent jp-"
    same_file "$E2E_DIR/local/jp/$utf8" "$HOST_DIR/in-utf8/$utf8"
    ;;
cancel)
    head -c $((200 * 1024 * 1024)) /dev/zero >"$HOST_DIR/big"
    start_logged_session
    type_line 'sz big; echo "sz=$?."; echo after'
    wait_prompt_line "Receiving big:"
    wait_until test -s "$DOWNLOADS/big.part"  # data written before the cancel
    press Escape
    expect_result "ZMODEM: Cancelled (big kept as big.part)"
    status=$(failed_status sz)
    expect_lines_after "$status" after
    [ ! -e "$DOWNLOADS/big" ] || fail "a file under the real name after the cancel"
    [ -e "$DOWNLOADS/big.part" ] || fail "no partial file under the temporary name"
    LOGGED="Cancelled"
    ;;
prompt_esc)
    start_logged_session
    type_line 'rz; echo "rz=$?."; echo after'
    wait_prompt_line " File name "
    sleep 25  # the host's rz repeats its ZRINIT meanwhile
    press Escape
    wait_gone " File name "
    expect_lines_after "$(failed_status rz)" after
    LOGGED=""  # a send cancelled at its prompt has no result line
    ;;
send_cancel | host_cancel)
    truncate -s 1G "$E2E_DIR/local/huge"
    mkdir "$HOST_DIR/in"
    start_logged_session
    if [ "$2" = send_cancel ]; then
        type_line 'cd in; rz; echo "rz=$?."; echo after'
    else
        # The host's rz stops by itself after ten seconds, midway: it sends the abort.
        type_line 'cd in; rz --stop-at +10; echo "rz=$?."; echo after'
    fi
    wait_prompt_line " File name "
    type_line "local/huge"
    wait_prompt_line "Sending huge:"
    if [ "$2" = send_cancel ]; then
        press Escape
        expect_result "ZMODEM: Cancelled (huge unfinished)"
        LOGGED="Cancelled"
    else
        expect_result "ZMODEM: Cancelled by the host (huge unfinished)"
        LOGGED="Cancelled by the host"
    fi
    status=$(failed_status rz)
    expect_lines_after "$status" after
    ;;
diskfull)
    DOWNLOADS=$E2E_DIR/disk
    mkdir "$DOWNLOADS"
    mount -t tmpfs -o size=1m tmpfs "$DOWNLOADS" || fail "no tmpfs"
    trap 'umount -l "$DOWNLOADS" 2>/dev/null || true; e2e_cleanup' EXIT
    head -c $((2 << 20)) /dev/urandom >"$HOST_DIR/big"
    start_logged_session
    type_line 'sz big; echo "sz=$?."; echo after'
    expect_result "ZMODEM: Failed: big cannot be written: No space left on device"
    status=$(failed_status sz)
    expect_lines_after "$status" after
    [ -z "$(ls -A "$DOWNLOADS")" ] || fail "the full disk holds: $(ls -A "$DOWNLOADS")"
    LOGGED="Failed"
    ;;
silent)
    # A ZRQINIT, then nothing for longer than the client waits; what it sends meanwhile is
    # read and dropped, and the terminal is set back before the shell reads again.
    cat >"$HOST_DIR/silent.sh" <<'SILENT'
stty raw -echo
printf '**\030B00000000000000\r\212\021'
timeout --foreground 40 cat >/dev/null
stty sane
SILENT
    start_logged_session
    type_line 'sh silent.sh; echo "silent=$?."; echo after'
    started=$SECONDS
    wait_prompt_line "ZMODEM: Failed: no answer from the host" 60
    figure "a silent host given up after about $((SECONDS - started)) s"
    wait_prompt 30
    expect_lines_after "silent=0." after
    LOGGED="Failed: no answer from the host"
    ;;
resume)
    head -c $((100 * 1024 * 1024)) /dev/urandom >"$HOST_DIR/big"
    start_session SJIS
    type_line 'sz big'
    wait_prompt_line "Receiving big:"
    sleep 0.5
    press Escape
    expect_result "ZMODEM: Cancelled (big kept as big.part)"
    kept=$(stat -c %s "$DOWNLOADS/big.part")
    [ "$kept" -gt 0 ] || fail "nothing kept of the cancelled receive"
    before=$(wire_bytes)
    type_line 'sz -r big'
    expect_result "ZMODEM: Received big (104857600 bytes, resumed from $kept)" 100
    same_received "$HOST_DIR/big" "$DOWNLOADS/big"
    [ ! -e "$DOWNLOADS/big.part" ] || fail "the part stayed after the resume"
    wire=$(($(wire_bytes) - before))
    figure "resumed from $kept bytes: $wire bytes on the wire for a file of 104857600"
    # The whole file would take at least its size and the escapes (a quarter of random bytes).
    [ "$wire" -lt $((104857600 * 5 / 4 - kept / 2)) ] || fail "$wire bytes on the wire: not resumed"
    expect_clean_screen
    ;;
names)
    long=$(printf 'n%.0s' $(seq 251)).txt
    seventy=$(printf 'm%.0s' $(seq 67)).bin
    printf 'long\n' >"$HOST_DIR/$long"
    truncate -s 1G "$HOST_DIR/$seventy"
    start_session SJIS
    type_line "sz $long"
    expect_result "ZMODEM: Received n"
    same_received "$HOST_DIR/$long" "$DOWNLOADS/$long"
    type_line "sz -e $seventy"
    # Shortened in the middle, the figures whole (the rate from the second row on).
    deadline=$((SECONDS + 30))
    until [[ "$(screen | tail -1)" =~ Receiving\ m+\.\.\.m+\.bin:\ [0-9]+\ of\ 1073741824\ bytes\ \([0-9]+%\),\ [0-9.]+\ [KM]iB/s ]]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the progress row lacks its figures: $(screen | tail -1)"
        sleep 0.02
    done
    press Escape
    expect_result "ZMODEM: Cancelled (m"
    expect_clean_screen
    ;;
cat_blob)
    "$HOSTILE_HOST" --zmodem-blob .bash_profile --write-blob "$HOST_DIR/blob" ||
        fail "the blob could not be written"
    DOWNLOADS=$E2E_DIR/home/Downloads
    mkdir -p "$DOWNLOADS"
    # Any file of that name, anywhere in the test's folder.
    planted() { find "$E2E_DIR" -name '*bash_profile*' -printf '%P\n' | sort; }
    # The question, its folder cut at the front to fit the row.
    ask_for_blob() {
        wait_prompt_line " Receive _bash_profile (35 bytes) into "
        screen | tail -1 | grep -qF "/home/Downloads? (Y/N)" || fail "the question names another folder"
    }
    start_client_with SJIS
    type_line 'cat blob'
    ask_for_blob
    press n
    wait_prompt_line "ZMODEM: Declined _bash_profile, the host's session cancelled"
    # The prompt after cat's output. The cancel, meant for an sz, reaches the shell as typed
    # (its echo follows the prompt): Ctrl+U takes it back.
    wait_host_prompts 2
    press C-u
    [ -z "$(planted)" ] && [ -z "$(ls -A "$DOWNLOADS")" ] ||
        fail "declined, yet written: $(planted) $(ls -A "$DOWNLOADS")"
    expect_screen_lacks "that never asked"
    expect_usable
    type_line 'cat blob'
    ask_for_blob
    press y
    # The client's answers, meant for an sz, reach the shell as typed lines too; dash's error
    # for the first one holds that ZRINIT whole, which reads as the host's rz starting: its
    # file prompt is declined with Esc, and Ctrl+U takes back the cancel the shell got.
    wait_prompt_line " File name "
    [ "$(planted)" = home/Downloads/_bash_profile ] || fail "written: $(planted)"
    [ "$(cat "$DOWNLOADS/_bash_profile")" = "written by a host that never asked" ] ||
        fail "_bash_profile holds: $(cat "$DOWNLOADS/_bash_profile")"
    press Escape
    wait_gone " File name "
    press C-u
    expect_usable
    end_session
    rm "$DOWNLOADS/_bash_profile"
    start_client_with SJIS "ZmodemReceive=no"
    # A line end after the bytes shown as text, whose last one may begin a Shift-JIS pair.
    type_line 'cat blob; echo; echo "cat"" ended"'
    wait_screen "cat ended"
    wait_prompt
    expect_screen_lacks "ZMODEM"
    screen | grep -qF "that never asked" || fail "the file's data did not show as text"
    expect_screen_lacks "Receive _bash_profile"
    [ -z "$(planted)" ] && [ -z "$(ls -A "$DOWNLOADS")" ] ||
        fail "ZmodemReceive=no, yet written: $(planted) $(ls -A "$DOWNLOADS")"
    ;;
links)
    head -c 3000 /dev/urandom >"$HOST_DIR/-rf"
    printf 'echo from the host\n' >"$HOST_DIR/.profile"
    outside=$E2E_DIR/outside
    mkdir "$outside"
    printf 'kept\n' >"$outside/target"
    ln -s "$outside/planted" "$DOWNLOADS/_profile"
    ln -s "$outside/target" "$DOWNLOADS/_rf.part"
    start_client_with SJIS "DownloadDir=$DOWNLOADS"
    type_line 'sz ./-rf .profile'
    wait_prompt_line " Receive _rf (3000 bytes) into $DOWNLOADS? (Y/N)"
    press y
    wait_prompt_line " Receive _profile (19 bytes) into $DOWNLOADS? (Y/N)"
    press y
    expect_result "Received 2 files (3019 bytes)"
    same_file "$HOST_DIR/-rf" "$DOWNLOADS/_rf.1"
    same_file "$HOST_DIR/.profile" "$DOWNLOADS/_profile.1"
    [ "$(readlink "$DOWNLOADS/_profile")" = "$outside/planted" ] || fail "the dangling link changed"
    [ "$(readlink "$DOWNLOADS/_rf.part")" = "$outside/target" ] || fail "the live link changed"
    [ "$(ls -A "$outside")" = target ] || fail "written outside DownloadDir: $(ls -A "$outside")"
    [ "$(cat "$outside/target")" = kept ] || fail "written through the link: $(cat "$outside/target")"
    [ "$(ls -A "$DOWNLOADS" | sort | tr '\n' ' ')" = "_profile _profile.1 _rf.1 _rf.part " ] ||
        fail "downloads hold: $(ls -A "$DOWNLOADS")"
    expect_clean_screen
    ;;
*) fail "unknown case $2" ;;
esac
expect_usable
type_line exit
expect_status 0
[ -z "${LOGGED+set}" ] || expect_clean_log "$LOGGED"
echo "PASS zmodem $2 ($E2E_CLIENT)"
