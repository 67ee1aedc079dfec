#!/usr/bin/env bash
# Start-up failures that need the network: $1 is unresolvable (a name under .invalid) or
# refused (a port on 127.0.0.1 that nothing listens on).
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
install_client "TermType=vt100"
case $1 in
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
*) fail "unknown case $1" ;;
esac
wait_screen "Mivo failed."
expect_status 1
expect_screen_lacks "Connection refused"
expect_screen_lacks "Time out occurred"
echo "PASS $1"
