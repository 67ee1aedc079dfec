#!/usr/bin/env bash
# $SEND against inetutils-telnetd (port 23 in the test's own namespace) with a shell behind it,
# every byte compared by SHA-256 on the host's side. $1 is the case:
#   text    a 10 MiB text file into `cat > file` with the pty's echo on; the progress shows
#           on the bottom row and is cleared after
#   binary  a 1 MiB file holding every byte value but Ctrl-Z, and no CR LF pair, into
#           `stty raw -echo; head -c ...`
#   stop    Esc midway through a send stops it with the message; the session goes on
# $2 is the client, mivo-pctcp (default) or mivo-pd (through the embedded network).
E2E_CLIENT=${2:-mivo-pctcp}
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat sha256sum
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
if [ "$E2E_CLIENT" = mivo-pd ] && [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi


wait_prompt() { wait_shell_prompt 'sh$' "${1:-10}"; }

# Waits until the host's file $1 holds $2 bytes.
wait_size() {
    local deadline=$((SECONDS + ${3:-60}))
    until [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1 has $(stat -c %s "$1" 2>/dev/null) of $2 bytes"
        sleep 0.1
    done
}

same_file() {
    [ "$(sha256sum <"$1")" = "$(sha256sum <"$2")" ] || {
        cp "$1" "$2" /tmp/ 2>/dev/null || true
        fail "$2 differs from what was sent: $(cmp "$1" "$2" 2>&1 | head -1)"
    }
}

mkdir "$E2E_DIR/home"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export HOME=$(printf '%q' "$E2E_DIR/home") PS1='sh\$ ' PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd "\$HOME"
exec sh -i
SHELL
chmod +x "$E2E_DIR/shell"
start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork
install_client "TermType=vt220" "KeyMap=VT220" "*Commands" 's:$SEND' 'q:$EXIT'
host=127.0.0.1
[ "$E2E_CLIENT" = mivo-pd ] && host=10.0.2.2
start_client "$host" "$SERVER_PORT"
wait_prompt
received=$E2E_DIR/home/received

send_file() {
    press M-s
    wait_screen "File name"
    type_line "$1"
}

case $1 in
text)
    # Lines of every printable length up to 200, LF ends: what a Linux host's files hold.
    perl -e 'for ($i = 0; length($s) < 10485760; $i++) {
                 $s .= join("", map { chr(32 + ($i + $_) % 95) } 1 .. $i % 200) . "\n" }
             print substr($s, 0, 10485759), "\n"' >"$E2E_DIR/sent"
    type_line 'echo "cat:$((6*7))."; cat > received'
    wait_screen "cat:42."
    send_file "$E2E_DIR/sent"
    wait_screen "Sending $E2E_DIR/sent:" 20
    wait_size "$received" "$(stat -c %s "$E2E_DIR/sent")" 120
    press C-d
    wait_prompt 30
    screen | grep -qF "Sending " && fail "the progress stayed on the bottom row"
    same_file "$E2E_DIR/sent" "$received"
    ;;
binary)
    head -c 1048576 </dev/urandom >"$E2E_DIR/sent"
    # Every byte value, and the pairs a Telnet server takes apart (CR NUL, CR CR, IAC IAC).
    printf '\r\0\r\r\0\n\r\377\377\r\021\023\030\r' |
        dd of="$E2E_DIR/sent" conv=notrunc 2>/dev/null
    for b in $(seq 0 255); do printf "\\$(printf %03o "$b")"; done |
        dd of="$E2E_DIR/sent" bs=1 seek=64 conv=notrunc 2>/dev/null
    # What a file send does not pass on as it is: a CR LF pair is a line end, which the host's
    # Telnet server turns into its own; a Ctrl-Z (1Ah), the end mark of a DOS text file, is left
    # out; and so is a Shift-JIS lead byte as the file's last, half a character. None of them
    # is in a file that must arrive byte for byte.
    perl -0777 -pi -e 's/\r\n/\rx/g; s/\x1a/z/g; s/.\z/z/s' "$E2E_DIR/sent"
    # The send starts once the terminal is raw: bytes before that would meet the line editor.
    type_line 'stty raw -echo; echo "raw:$((6*7))."; head -c 1048576 > received; stty sane'
    wait_screen "raw:42."
    send_file "$E2E_DIR/sent"
    wait_size "$received" 1048576 60
    wait_prompt 30
    same_file "$E2E_DIR/sent" "$received"
    ;;
stop)
    head -c 20971520 </dev/zero | tr '\0' 'x' | fold -w 100 >"$E2E_DIR/sent"
    type_line 'echo "cat:$((6*7))."; cat > received'
    wait_screen "cat:42."
    send_file "$E2E_DIR/sent"
    wait_screen "Sending $E2E_DIR/sent:" 20
    press Escape
    wait_screen "Send of $E2E_DIR/sent stopped" 10
    press Space  # the message's key, not sent
    press Enter C-d
    wait_prompt 60
    got=$(stat -c %s "$received")
    [ "$got" -lt 20971520 ] || fail "the whole file arrived: the send did not stop"
    type_line 'echo "after:$((6*7))."'
    wait_screen "after:42."
    ;;
*) fail "unknown case $1" ;;
esac
press M-q
wait_screen " << Connection refused >>"
[ "$(client_status)" = 0 ] || fail "exit status $(cat "$E2E_DIR/status")"
echo "PASS $1 $E2E_CLIENT"
