#!/usr/bin/env bash
# The packet-driver build over its embedded network, which reaches this machine's 127.0.0.1 as
# 10.0.2.2. $1: bootp (no WATTCP.CFG: configured through BOOTP), config (a WATTCP.CFG named by the
# variable WATTCP.CFG: no BOOTP), include_zero (that file includes /dev/zero, which is no regular
# file), fifo_config (the WATTCP.CFG named is a FIFO whose writer never writes: not found, so
# BOOTP), nodriver (MIVO_PKTDRV names no driver).
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss

# A host that talks plain lines (nothing that clears the screen), so the start-up messages stay.
session_with_demo_host() {
    cat >"$E2E_DIR/script" <<'SCRIPT'
send hello from the demo host\r\n
expect hello\r
send the host closes now\r\n
close
SCRIPT
    start_demo_host --script "$E2E_DIR/script"
    start_client 10.0.2.2 "$DEMO_PORT"
    wait_screen "hello from the demo host"
    type_line hello
    wait_screen "the host closes now"
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
}

install_client "TermType=vt100"
case $1 in
bootp)
    session_with_demo_host
    [ "$(count_lines "WATTCP.CFG not found")" = 1 ] || fail "no 'WATTCP.CFG not found' line"
    screen | grep -q "^Configuring through BOOTP" || fail "no 'Configuring through BOOTP'"
    ;;
config)
    mkdir "$E2E_DIR/net"
    printf 'MY_IP = 10.0.2.15\r\nNETMASK = 255.255.255.0\r\nGATEWAY = 10.0.2.2\r\n' \
        >"$E2E_DIR/net/WATTCP.CFG"
    E2E_WRAP="env WATTCP.CFG=$E2E_DIR/net"
    session_with_demo_host
    expect_screen_lacks "WATTCP.CFG"
    expect_screen_lacks "BOOTP"
    ;;
include_zero)
    # An INCLUDE of a device is refused as one that cannot be opened, and reading goes on.
    mkdir "$E2E_DIR/net"
    printf 'INCLUDE = /dev/zero\r\nMY_IP = 10.0.2.15\r\nNETMASK = 255.255.255.0\r\nGATEWAY = 10.0.2.2\r\n' \
        >"$E2E_DIR/net/WATTCP.CFG"
    E2E_WRAP="env WATTCP.CFG=$E2E_DIR/net"
    session_with_demo_host
    [ "$(count_lines "Unable to open '/dev/zero'")" = 1 ] ||
        fail "no 'Unable to open' line for /dev/zero"
    expect_screen_lacks "BOOTP"
    ;;
fifo_config)
    mkdir "$E2E_DIR/net"
    mkfifo "$E2E_DIR/net/WATTCP.CFG"
    exec 4<>"$E2E_DIR/net/WATTCP.CFG"  # a writer that never writes
    E2E_WRAP="env WATTCP.CFG=$E2E_DIR/net"
    session_with_demo_host
    [ "$(count_lines "WATTCP.CFG not found")" = 1 ] || fail "no 'WATTCP.CFG not found' line"
    ;;
nodriver)
    E2E_WRAP="env MIVO_PKTDRV=bogus"
    start_client 10.0.2.2 23
    expect_status 1
    [ "$(count_lines "NO PACKET DRIVER FOUND")" = 1 ] || fail "no 'NO PACKET DRIVER FOUND' line"
    [ "$(count_lines "Program halted")" = 1 ] || fail "no 'Program halted' line"
    expect_screen_lacks "Mivo failed."
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS mivo-pd $1"
