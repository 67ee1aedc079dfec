#!/usr/bin/env bash
# mivo-pd on a TAP device in a test network of its own (lan_lib.sh): real BOOTP and DNS from
# dnsmasq, inetutils-telnetd, a router to a second subnet, nftables for rejecting and silent
# paths, tcpdump on the bridge, a raw-frame injector. $1 is the case:
#   bootp          no WATTCP.CFG: BOOTP gives address, mask, router and name server; a session
#                  by full host name to the far host; TERM and one echo
#   domainslist    MY_IP=bootp with DOMAINSLIST: a session by the short host name
#   bootp_server   BOOTP naming a server that does not answer ARP: its two lines, status 3
#   no_bootp       no BOOTP server at all: "BOOTP failed" after BOOTPTO, status 3
#   ethip          a matching ETHIP sets the address, the others do nothing; pings answered
#   route          the far subnet through a GATEWAY line while the default route goes elsewhere
#   unreachable    the router rejects with host unreachable: the message, the session ends
#   silent         a host whose packets are dropped: the open times out after SOCKDELAY
#   icmp_types     injected ICMP messages of the other types give their texts
#   spoofed        frames from 127.0.0.1 and the own address, truncated, oversized, bad
#                  checksums and 10,000 random ones: the session goes on
#   inactive       INACTIVE ends a session that receives nothing
#   mss            the SYN offers MSS and the host's segments follow it (tcpdump)
#   exit_rst       $EXIT: the host sees a reset (tcpdump)
#   isn            six runs, one connection each: six initial sequence numbers spread over the
#                  space (tcpdump)
#   close_burst    a host's command, text and close in one burst: the text shown, the command
#                  answered
#   no_device      a TAP device that cannot be taken: the packet driver's message, status 1
#   host_moves     the host's Ethernet address changes while the session is idle: the next
#                  command is answered within 10 s, after the client asked ARP again (tcpdump)
#   conflict       ARP from other machines that claims the client's address: the message on
#                  the prompt line once for each machine, the session going on
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
source "$(dirname "$0")/lan_lib.sh"

OWN=192.168.7.20
STATIC=("MY_IP=$OWN" "NETMASK=255.255.255.0" "GATEWAY=$ROUTER" "SOCKDELAY=5")

# The remote shell answers a command once, its output shown once.
expect_shell_answers() {
    local word=$1
    type_line "echo \"$word\""
    local deadline=$((SECONDS + 10))
    until [ "$(count_lines "$word")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no $word from the shell"
        sleep 0.05
    done
}

leave_shell() {
    type_line exit
    wait_screen " << Connection refused >>"
    expect_status 0
}

make_lan
install_client "TermType=vt220" "*Commands" 'x:$EXIT'
case $1 in
bootp)
    # The far host: reached through the router that BOOTP gave, by the name server it gave.
    make_router
    start_dnsmasq
    use_tap
    start_client farhost.lan.example
    wait_prompt 20
    [ "$(count_lines "WATTCP.CFG not found")" = 1 ] || fail "no 'WATTCP.CFG not found' line"
    # The line ends once BOOTP has succeeded.
    [ "$(count_lines "Configuring through BOOTP")" = 1 ] || fail "BOOTP's line runs on"
    grep -q "BOOTP(br0) 192.168.7.1[0-9][0-9] $PD_MAC" "$E2E_DIR/dnsmasq.log" ||
        fail "dnsmasq gave no address: $(cat "$E2E_DIR/dnsmasq.log")"
    type_line 'echo "T=$TERM."'
    wait_screen "T=vt220."
    expect_shell_answers hello
    [ "$(screen | grep -c 'echo "hello"$')" = 1 ] || fail "typed command shown more than once"
    [ "$(count_lines hello)" = 1 ] || fail "shell output shown $(count_lines hello) times"
    grep -q "query\[A\] farhost.lan.example" "$E2E_DIR/dnsmasq.log" || fail "DNS not asked"
    leave_shell
    ;;
domainslist)
    start_dnsmasq
    use_tap "MY_IP=bootp" "DOMAINSLIST=lan.example"
    start_client telnethost
    wait_prompt 20
    expect_screen_lacks "Configuring through BOOTP"
    grep -q "query\[A\] telnethost.lan.example" "$E2E_DIR/dnsmasq.log" || fail "no look-up with the domain"
    expect_shell_answers hello
    leave_shell
    ;;
bootp_server)
    start_dnsmasq
    # On the start-up address's own subnet (10.0.0.2/23, from the Ethernet address), so the
    # stack asks ARP for it and nobody answers.
    use_tap "MY_IP=bootp" "BOOTP=10.0.0.77"
    capture_start arp
    start_client telnethost
    expect_status 3 20
    screen | grep -q "^Unable to resolve bootp server" || fail "no 'Unable to resolve bootp server'"
    [ "$(count_lines "BOOTP failed")" = 1 ] || fail "no 'BOOTP failed' line"
    capture_stop "Request who-has 10\.0\.0\.77"
    grep -q "Request who-has 10.0.0.77" "$E2E_DIR/wire.txt" || fail "no ARP request for the server"
    ;;
no_bootp)
    use_tap "MY_IP=bootp" "BOOTPTO=3"
    start=$SECONDS
    start_client telnethost
    expect_status 3 20
    [ $((SECONDS - start)) -ge 3 ] || fail "BOOTP gave up before BOOTPTO"
    [ "$(count_lines "BOOTP failed")" = 1 ] || fail "no 'BOOTP failed' line"
    ;;
ethip)
    use_tap "MY_IP=192.168.7.40" "NETMASK=255.255.255.0" \
        "ETHIP=02:11:22:33:44:55,192.168.7.41" "ETHIP=${PD_MAC^^},192.168.7.30" \
        "ETHIP=02:11:22:33:44:56,192.168.7.42"
    start_client "$LAN_HOST"
    wait_prompt
    ping -c 2 -W 2 192.168.7.30 >/dev/null || fail "the own address 192.168.7.30 does not answer"
    for other in 40 41 42; do
        if ping -c 1 -W 1 "192.168.7.$other" >/dev/null; then fail "192.168.7.$other answers"; fi
    done
    leave_shell
    ;;
route)
    make_router
    use_tap "MY_IP=$OWN" "NETMASK=255.255.255.0" "GATEWAY=192.168.7.9" \
        "GATEWAY=$ROUTER,192.168.8.0,255.255.255.0"
    start_client "$FAR_HOST"
    wait_prompt
    expect_shell_answers "from the far subnet"
    leave_shell
    ;;
unreachable)
    make_router
    use_tap "${STATIC[@]}"
    start_client "$FAR_HOST"
    wait_prompt
    router_rules "ip daddr $FAR_HOST reject with icmp type host-unreachable"
    # The typed byte's segment is refused, and so is the reset that ends the connection: each
    # report shows on a line of its own.
    "${E2E_TMUX[@]}" send-keys -t mivo -l x
    wait_screen "ICMP: Host Unreachable"
    [ "$(count_lines "ICMP: Host Unreachable")" -ge 1 ] || fail "the message is not a line of its own"
    wait_screen " << Connection refused >>"
    expect_status 0
    ;;
silent)
    make_router
    use_tap "${STATIC[@]}" "SOCKDELAY=3"
    router_rules "ip daddr 192.168.8.4 drop"
    start=$SECONDS
    start_client 192.168.8.4
    wait_screen " >> Time out occurred <<" 15
    [ $((SECONDS - start)) -ge 3 ] || fail "gave up before SOCKDELAY"
    expect_status 1
    ;;
icmp_types)
    use_tap "${STATIC[@]}"
    start_client "$LAN_HOST"
    wait_prompt
    for sent in "4 0:Source Quench" "5 1:Redirect for Host" "11 0:TTL exceeded in transit" \
        "12 0:IP Parameter problem" "13 0:Timestamp message" "15 0:Info requested"; do
        inject "$OWN" "$LAN_HOST" icmp ${sent%%:*}
        wait_screen "ICMP: ${sent#*:}"
    done
    expect_shell_answers "still here"
    leave_shell
    ;;
spoofed)
    use_tap "${STATIC[@]}"
    # An oversized frame must reach the device to be refused there.
    ip link set mivo0 mtu 9000
    ip link set br0 mtu 9000
    start_client "$LAN_HOST"
    wait_prompt
    for from in 127.0.0.1 "$OWN"; do
        inject "$OWN" "$from" echo
        inject "$OWN" "$from" syn 23
        inject "$OWN" "$from" syn 9
    done
    inject "$OWN" "$LAN_HOST" truncated
    inject "$OWN" "$LAN_HOST" oversized
    inject "$OWN" "$LAN_HOST" badsum
    wait_screen "ICMP received with bad checksum"
    inject "$OWN" "$LAN_HOST" random 10000 7
    kill -0 "$(client_pid)" || fail "the client has gone"
    expect_shell_answers "still alive"
    ping -c 1 -W 2 "$OWN" >/dev/null || fail "the stack no longer answers pings"
    leave_shell
    ;;
inactive)
    use_tap "${STATIC[@]}" "INACTIVE=2"
    start=$SECONDS
    start_client "$LAN_HOST"
    wait_prompt
    wait_screen " << Connection refused >>" 15
    expect_status 0
    ;;
mss)
    use_tap "${STATIC[@]}" "MSS=536"
    capture_start
    start_client "$LAN_HOST"
    wait_prompt
    type_line 'seq 1 3000 | tr "\n" " "; echo; echo done'
    wait_screen "done"
    leave_shell
    capture_stop "$LAN_HOST\.23 > $OWN\.[0-9]+: Flags \[F"  # the host's close, after its output
    grep -A1 "$OWN\.[0-9]* > $LAN_HOST\.23: Flags \[S\]" "$E2E_DIR/wire.txt" | grep -q "mss 536" ||
        fail "the SYN does not offer 536: $(grep -F "Flags [S]" "$E2E_DIR/wire.txt")"
    largest=$(grep -F "$LAN_HOST.23 > $OWN." "$E2E_DIR/wire.txt" |
        sed -n 's/.*, length \([0-9]*\)$/\1/p' | sort -n | tail -1)
    [ -n "$largest" ] && [ "$largest" -gt 400 ] || fail "no large segments from the host ($largest)"
    [ "$largest" -le 536 ] || fail "the host sent segments of $largest bytes"
    ;;
exit_rst)
    use_tap "${STATIC[@]}"
    capture_start
    start_client "$LAN_HOST"
    wait_prompt
    "${E2E_TMUX[@]}" send-keys -t mivo M-x
    wait_screen " *** Session aborted by user ***"
    expect_status 0
    capture_stop "$OWN\.[0-9]+ > $LAN_HOST\.23: Flags \[R"
    grep -q "$OWN\.[0-9]* > $LAN_HOST\.23: Flags \[R" "$E2E_DIR/wire.txt" ||
        fail "no reset on the wire: $(tail -5 "$E2E_DIR/wire.txt")"
    if grep -q "$OWN\.[0-9]* > $LAN_HOST\.23: Flags \[F" "$E2E_DIR/wire.txt"; then
        fail "the client closed instead of resetting"
    fi
    ;;
isn)
    use_tap "${STATIC[@]}"
    capture_start
    for run in 1 2 3 4 5 6; do
        start_client "$LAN_HOST"
        wait_prompt
        "${E2E_TMUX[@]}" send-keys -t mivo M-x
        expect_status 0
        "${E2E_TMUX[@]}" kill-session -t mivo
        rm -f "$E2E_DIR/status"
    done
    six_syns() {
        [ "$(tcpdump -nn -r "$E2E_DIR/wire.pcap" 2>/dev/null | grep -cE "> $LAN_HOST\.23: Flags \[S\]")" -ge 6 ]
    }
    wait_until six_syns
    capture_stop "> $LAN_HOST\.23: Flags \[S\]"
    mapfile -t isns < <(sed -n "s/.*$OWN\.[0-9]* > $LAN_HOST\.23: Flags \[S\],.* seq \([0-9]*\),.*/\1/p" \
        "$E2E_DIR/wire.txt")
    [ "${#isns[@]}" = 6 ] || fail "${#isns[@]} SYNs on the wire, not 6: ${isns[*]}"
    [ "$(printf '%s\n' "${isns[@]}" | sort -u | wc -l)" = 6 ] || fail "repeated ISNs: ${isns[*]}"
    # Six numbers drawn at random from 2^32 all fall within a sixteenth of it once in 170,000.
    lowest=$(printf '%s\n' "${isns[@]}" | sort -n | head -1)
    highest=$(printf '%s\n' "${isns[@]}" | sort -n | tail -1)
    [ $((highest - lowest)) -ge $((1 << 28)) ] || fail "the ISNs lie close together: ${isns[*]}"
    echo "initial sequence numbers: ${isns[*]}"
    ;;
host_moves)
    # A host with two ports on the LAN; its address moves from the first to the second (a
    # failover) while the session is idle. The first port goes down, so that what is sent to
    # its Ethernet address reaches nobody, and the host announces nothing (arp_notify is off)
    # and has nothing to send: only the client's ARP can find the second port.
    SRV_NS=$LAN_NS_TAG-srv
    SRV=192.168.7.5
    ip netns add "$SRV_NS"
    LAN_NAMESPACES+=("$SRV_NS")
    for port in a b; do
        ip link add "srv-$port" type veth peer name "eth-$port" netns "$SRV_NS"
        ip link set "srv-$port" master br0 up
    done
    in_ns "$SRV_NS" sh -ec "
        ip link set lo up && ip link set eth-a up && ip link set eth-b up
        ip addr add $SRV/24 dev eth-a"
    start_telnetd srv-telnetd "$SRV" in_ns "$SRV_NS"
    use_tap "${STATIC[@]}"
    start_client "$SRV"
    wait_prompt
    expect_shell_answers before
    capture_start arp
    in_ns "$SRV_NS" sh -ec "
        ip addr del $SRV/24 dev eth-a && ip link set eth-a down
        ip addr add $SRV/24 dev eth-b"
    sleep 1  # idle
    expect_shell_answers after
    capture_stop "Request who-has $SRV tell $OWN"
    leave_shell
    ;;
conflict)
    use_tap "${STATIC[@]}"
    start_client "$LAN_HOST"
    wait_prompt
    inject "$OWN" "$OWN" garp 02:99:00:00:00:11
    wait_screen "IP address conflict with 02:99:00:00:00:11"
    expect_shell_answers first  # the typed key clears the line
    wait_gone "IP address conflict"
    inject "$OWN" "$OWN" garp 02:99:00:00:00:11
    inject "$OWN" "$OWN" arp_reply 02:99:00:00:00:12
    wait_screen "IP address conflict with 02:99:00:00:00:12"
    expect_shell_answers second
    expect_screen_lacks "IP address conflict with 02:99:00:00:00:11"
    leave_shell
    ;;
close_burst)
    # The demo host (on 127.0.0.1) as a host of the LAN: the command, the text and the FIN
    # reach the TAP device together, so the stack has all of them before the client reads.
    cat >"$E2E_DIR/script" <<'SCRIPT'
send \xff\xfd\x18Text before the close.\r\n
close
SCRIPT
    start_demo_host --script "$E2E_DIR/script" --record "$E2E_DIR/record"
    sysctl -qw net.ipv4.conf.br0.route_localnet=1
    nft -f - <<EOF
table ip mivo {
    chain prerouting {
        type nat hook prerouting priority -100;
        iif br0 tcp dport 2323 dnat to 127.0.0.1:$DEMO_PORT
    }
}
EOF
    use_tap "${STATIC[@]}"
    start_client "$LAN_HOST" 2323
    wait_screen " << Connection refused >>"
    expect_status 0
    expect_demo_host_success
    [ "$(count_lines "Text before the close.")" = 1 ] || fail "the text before the close is lost"
    od -An -tu1 -w1 -v "$E2E_DIR/record" | tr -d ' ' | tr '\n' ' ' | grep "255 251 24 " >/dev/null ||
        fail "the host got no IAC WILL TERMINAL-TYPE: $(od -An -tu1 "$E2E_DIR/record")"
    ;;
no_device)
    # Another program holds the device.
    ip tuntap del dev mivo0 mode tap
    run_bg holder socat -u TUN,tun-type=tap,tun-name=mivo0,iff-up /dev/null
    wait_until ip link show mivo0
    use_tap "${STATIC[@]}"
    start_client "$LAN_HOST"
    expect_status 1
    [ "$(count_lines "ERROR # 0x0A accessing packet driver")" = 1 ] || fail "no packet driver message"
    [ "$(count_lines "Program halted")" = 1 ] || fail "no 'Program halted'"
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS mivo-pd on a TAP device: $1"
