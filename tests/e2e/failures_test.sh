#!/usr/bin/env bash
# Start-up failures: $1 is unresolvable (a name under .invalid), refused (a port on 127.0.0.1
# that nothing listens on), timeout (a host that never answers), terminated (SIGTERM while the
# connect waits), endless_settings (mivo.cfg a link to /dev/zero) or fifo_settings (mivo.cfg a
# FIFO whose writer never writes): neither is a regular file, so each is refused at once as an
# unreadable file is. The settings cases run the build $2 names (mivo-pctcp by default).
E2E_CLIENT=${2:-mivo-pctcp}
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
install_client "TermType=vt100"
case $1 in
endless_settings)
    ln -sf /dev/zero "$E2E_DIR/mivo.cfg"
    start_client 127.0.0.1 23
    wait_screen "Can't open $E2E_DIR/mivo.cfg"
    wait_screen "Setup Error."
    ;;
fifo_settings)
    rm "$E2E_DIR/mivo.cfg"
    mkfifo "$E2E_DIR/mivo.cfg"
    exec 4<>"$E2E_DIR/mivo.cfg"  # a writer that never writes
    start_client 127.0.0.1 23
    wait_screen "Can't open $E2E_DIR/mivo.cfg"
    wait_screen "Setup Error."
    ;;
unresolvable)
    start_client nosuchhost.invalid
    wait_screen "Can't resolve host: nosuchhost.invalid"
    ;;
refused)
    port=$(telnet_port)
    while listening "$port"; do port=$(telnet_port); done
    start_client 127.0.0.1 "$port"
    wait_screen "Can't open connection."
    ;;
timeout)
    # The SYN retries are the namespace's own: with one, TCP gives up after about 3 s.
    if [ "$E2E_IN_NETNS" != 1 ] || ! echo 1 >/proc/sys/net/ipv4/tcp_syn_retries 2>/dev/null; then
        echo "SKIP: needs a network namespace of its own"
        exit $E2E_SKIP
    fi
    start_demo_host --never-accept
    exec 3<>"/dev/tcp/127.0.0.1/$DEMO_PORT"  # takes the one place in the host's queue
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Can't open connection." 20
    after=$(screen | sed 's/[[:space:]]*$//' | grep -A2 -xF ' >> Time out occurred <<' || true)
    [ "$after" = "$(printf " >> Time out occurred <<\n\nCan't open connection.")" ] ||
        fail "time-out lines: $after"
    ;;
terminated)
    # SIGTERM while the connect waits: the program ends at once through its normal exit.
    if [ "$E2E_IN_NETNS" != 1 ] || ! echo 4 >/proc/sys/net/ipv4/tcp_syn_retries 2>/dev/null; then
        echo "SKIP: needs a network namespace of its own"
        exit $E2E_SKIP
    fi
    start_demo_host --never-accept
    exec 3<>"/dev/tcp/127.0.0.1/$DEMO_PORT"
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Mivo: tiny Telnet"
    kill -TERM "$(client_pid)"
    expect_status 1 5  # four SYN retries would take about 30 s
    expect_screen_lacks "Can't open connection."
    echo "PASS $1"
    exit 0
    ;;
*) fail "unknown case $1" ;;
esac
wait_screen "Mivo failed."
expect_status 1 20
expect_screen_lacks "Connection refused"
[ "$1" = timeout ] || expect_screen_lacks "Time out occurred"
echo "PASS $1"
