#!/usr/bin/env bash
# IPv6 hosts. For mivo-pctcp the demo host (on 127.0.0.1) is reached through a relay on an IPv6
# address, so its greeting shows only over IPv6. $1: literal (::1 with a port), bracketed
# ([::1]), zone (a link-local address with its interface, fe80::5%lo, in the test's own
# namespace), aaaa_only (a name whose only record is AAAA ::1, from a name server of the test's
# own), fallback (a name with AAAA ::1 and A 127.0.0.1 where only 127.0.0.1 listens: the
# second address connects), pd_refuses (mivo-pd and ::1: its message and status 1).
[ "$1" = pd_refuses ] && E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat

needs_namespace() {
    [ "$E2E_IN_NETNS" = 1 ] || { echo "SKIP: needs a network namespace of its own"; exit $E2E_SKIP; }
}

start_greeting_host() {
    printf 'greet\nsend \\r\\nThe host closes now.\\r\\n\nclose\n' >"$E2E_DIR/script"
    start_demo_host --script "$E2E_DIR/script"
}

# A relay from the IPv6 address $1 (socat's form) on a free port to the demo host; sets
# SERVER_PORT.
start_relay() {
    start_server socat "TCP6-LISTEN:PORT,bind=[$1],reuseaddr" "TCP4:127.0.0.1:$DEMO_PORT"
}

# The client's session with the demo host: the greeting, the host's close, status 0.
expect_greeting_session() {
    wait_screen "Mivo demo host"
    wait_screen "The host closes now."
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
}

# A name server on 127.0.0.1 with the records given (dnsmasq's --host-record values), and the
# client wrapped in a mount namespace whose resolv.conf names it.
use_name_server() {
    needs_namespace
    need dnsmasq unshare
    local records=() record
    for record in "$@"; do records+=(--host-record="$record"); done
    dnsmasq --keep-in-foreground --conf-file=/dev/null --user=root --group=root --no-resolv \
        --no-hosts --listen-address=127.0.0.1 --bind-interfaces --port=53 \
        --pid-file="$E2E_DIR/dnsmasq.pid" "${records[@]}" --log-queries \
        --log-facility="$E2E_DIR/dnsmasq.log" </dev/null >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    local deadline=$((SECONDS + 5))
    until ss -Hlun "sport = :53" | grep -q .; do
        [ "$SECONDS" -lt "$deadline" ] || fail "dnsmasq did not start"
        sleep 0.02
    done
    echo "nameserver 127.0.0.1" >"$E2E_DIR/resolv.conf"
    E2E_WRAP="unshare -m sh -c 'mount --bind resolv.conf /etc/resolv.conf && exec \"\$0\" \"\$@\"'"
}

install_client "TermType=vt100"
case $1 in
literal | bracketed)
    start_greeting_host
    start_relay ::1
    if [ "$1" = literal ]; then host=::1; else host=[::1]; fi
    start_client "$host" "$SERVER_PORT"
    expect_greeting_session
    ;;
zone)
    needs_namespace
    ip -6 addr add fe80::5/64 dev lo nodad || fail "no link-local address on lo"
    start_greeting_host
    start_relay fe80::5%lo
    start_client fe80::5%lo "$SERVER_PORT"
    expect_greeting_session
    ;;
aaaa_only)
    start_greeting_host
    start_relay ::1
    use_name_server only6.mivo.test,::1
    start_client only6.mivo.test "$SERVER_PORT"
    expect_greeting_session
    grep -q "query\[AAAA\] only6.mivo.test" "$E2E_DIR/dnsmasq.log" || fail "no AAAA look-up"
    ;;
fallback)
    start_greeting_host
    use_name_server both.mivo.test,127.0.0.1,::1
    start_client both.mivo.test "$DEMO_PORT"
    expect_greeting_session
    ;;
pd_refuses)
    start_client ::1 2323
    wait_screen "IPv6 addresses are not supported by mivo-pd: ::1"
    wait_screen "Mivo failed."
    expect_status 1
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS $1"
