#!/usr/bin/env bash
# Debian's Telnet servers, running a shell instead of a login: $1 is inetutils (telnetd under
# socat) or busybox. The remote shell's TERM, one echo of a typed command, and `exit` ending
# the run with the end report and status 0; with inetutils, Ctrl-C and the server's Synch.
# With $2 mivo-pd the packet-driver build reaches the server through its embedded network as
# 10.0.2.2 port 23 (which needs the test's own network namespace).
E2E_CLIENT=${2:-mivo-pctcp}
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
if [ "$E2E_CLIENT" = mivo-pd ] && [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi
case $1 in
inetutils)
    need socat
    [ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
    # nofork: telnetd runs on the TCP connection itself, as under inetd, so its urgent data
    # (the Synch after an interrupt) reaches the client as TCP urgent data.
    start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr \
        EXEC:"/usr/sbin/telnetd -E /bin/sh",nofork
    # The server asks for the terminal type; the client sends it in capitals, the server
    # lowers it for the shell.
    expected_term=vt220
    ;;
busybox)
    need busybox
    busybox telnetd --help >/dev/null 2>&1 || { echo "SKIP: busybox without telnetd"; exit $E2E_SKIP; }
    # This server never asks: the shell keeps the server's own TERM.
    start_server env TERM=dumb busybox telnetd -F -K -p PORT -b 127.0.0.1 -l /bin/sh
    expected_term=dumb
    ;;
*) fail "unknown server $1" ;;
esac

install_client "TermType=vt220"
if [ "$E2E_CLIENT" = mivo-pd ]; then
    start_client 10.0.2.2 "$SERVER_PORT"
else
    start_client 127.0.0.1 "$SERVER_PORT"
fi
# Typed ahead of the server's WILL ECHO, a line would still be echoed locally as well.
deadline=$((SECONDS + 10))
until [ "$(count_lines "#")" -ge 1 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt"
    sleep 0.02
done
type_line 'echo "T=$TERM."'
wait_screen "T=$expected_term."
type_line 'echo hello'
deadline=$((SECONDS + 10))
until [ "$(count_lines hello)" -ge 1 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no hello from the shell"
    sleep 0.02
done
typed=$(screen | grep -c 'echo hello$' || true)
[ "$typed" = 1 ] || fail "typed command shown $typed times"
[ "$(count_lines hello)" = 1 ] || fail "shell output shown $(count_lines hello) times"
if [ "$1" = inetutils ]; then
    # Ctrl-C goes to the host, whose Synch (IAC DM, sent urgent) must leave no stray byte.
    # Once the echo has run, readline has handed the terminal back: Ctrl-C interrupts sleep.
    type_line 'echo "S=$((6*7))."; sleep 30'
    wait_screen "S=42."
    "${E2E_TMUX[@]}" send-keys -t mivo C-c
    wait_screen "^C"
    [ "$(count_lines "^C")" = 1 ] || fail "the interrupt shows as: $(screen | grep -F 'C' | tail -1)"
fi
type_line exit
wait_screen " << Connection refused >>"
expect_status 0
echo "PASS $1 ($E2E_CLIENT)"
