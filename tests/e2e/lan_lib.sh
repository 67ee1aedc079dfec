# A test network for the packet-driver build on a TAP device, made by the test itself (as root,
# in the network namespace e2e_lib.sh gives each test) and removed when it ends. Source it after
# e2e_lib.sh.
#
#   test's namespace ("the LAN")                     router namespace        far namespace
#   br0 192.168.7.1/24 -- mivo0 (TAP, mivo-pd's)
#       |  dnsmasq (BOOTP, DNS), telnetd :23
#       +-- veth ------------------------------ 192.168.7.254 | 192.168.8.254 --- 192.168.8.2
#                                                   (forwards, nftables)         telnetd :23
#
# mivo-pd runs in the LAN namespace but has no address there: its own stack sends and receives
# Ethernet frames on mivo0, a port of the bridge, as a PC on the LAN does.

if [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: the test network needs root and network namespaces, which this machine refuses"
    exit $E2E_SKIP
fi
need ip socat tcpdump dnsmasq nft ping
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
[ -n "${FRAME_INJECTOR:-}" ] || fail "FRAME_INJECTOR is not set"

LAN_NS_TAG=mivo$$
ROUTER_NS=$LAN_NS_TAG-rtr
FAR_NS=$LAN_NS_TAG-far
LAN_HOST=192.168.7.1
ROUTER=192.168.7.254
FAR_HOST=192.168.8.2
PD_MAC=02:00:0a:00:00:02  # mivo-pd's own on a TAP device unless MIVO_PKTDRV names another
LAN_NAMESPACES=()

VDE_DIR=$E2E_DIR/vde
# VDE programs run as daemons (in the foreground they end when their input does); their
# process ids come from their pid files.
VDE_PID_FILES=()

lan_cleanup() {
    local ns file
    for file in "${VDE_PID_FILES[@]}"; do [ -s "$file" ] && kill "$(cat "$file")" 2>/dev/null; done
    for ns in "${LAN_NAMESPACES[@]}"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
        ip netns delete "$ns" 2>/dev/null || true
    done
    e2e_cleanup
}
trap lan_cleanup EXIT
# A test stopped from outside (a time-out) still removes what it made.
trap 'exit 143' TERM INT

in_ns() { ip netns exec "$@"; }

# Starts "$@" in the background, its output in $E2E_DIR/NAME.log; killed at the end.
run_bg() {
    local name=$1
    shift
    "$@" </dev/null >"$E2E_DIR/$name.log" 2>&1 &
    E2E_PIDS+=($!)
}

# A Telnet server on ADDRESS:23 in the namespace the prefix words give ("" for the LAN): one
# shell per connection, the login shell the other tests use.
start_telnetd() {
    local name=$1 address=$2
    shift 2
    run_bg "$name" "$@" socat TCP-LISTEN:23,bind="$address",reuseaddr,fork \
        EXEC:"/usr/sbin/telnetd -E /bin/sh",nofork
    wait_until prints_any "$@" ss -Hltn "src $address:23" sport = :23
}

# The LAN: the bridge with its address and the TAP device for mivo-pd; make_lan adds the
# Telnet server. The bridge forwards at once (no STP, no forwarding delay).
make_lan_bridge() {
    ip link add br0 type bridge stp_state 0 forward_delay 0
    # A bridge takes the lowest Ethernet address of its ports unless it has one set: the host's
    # would change as the link tests move ports, and a client that knew the old one would
    # lose the host.
    ip link set br0 address "$(ip -br link show br0 | awk '{ print $3 }')"
    ip addr add "$LAN_HOST/24" dev br0
    ip link set br0 up
    ip tuntap add dev mivo0 mode tap
    ip link set mivo0 master br0 up
}
make_lan() {
    make_lan_bridge
    start_telnetd telnetd "$LAN_HOST"
}

start_vde() {
    local name=$1
    shift
    VDE_PID_FILES+=("$VDE_DIR/$name.pid")
    "$@" --daemon --pidfile "$VDE_DIR/$name.pid" </dev/null >"$E2E_DIR/$name.log" 2>&1 ||
        fail "$name did not start: $(cat "$E2E_DIR/$name.log")"
    wait_until test -s "$VDE_DIR/$name.pid"
}

# A VDE hub with its TAP device.
start_hub() {
    local name=$1 tap=$2
    start_vde "$name" vde_switch --hub --tap "$tap" --sock "$VDE_DIR/$name"
    wait_until ip link show "$tap"
}

# A slow link of $1 ms each way (wirefilter between two VDE hubs) between the LAN and the PC's
# side, after make_lan_bridge:
#
#   pc side: bridge pcbr -- mivo0 (TAP, mivo-pd)  and  veth -- namespace PC_NS 192.168.7.60
#            (mivo-pctcp and other clients)
#       pcbr -- vdeA == hub A == wirefilter == hub B == vdeB -- br0 192.168.7.1 (the host)
PC_NS=$LAN_NS_TAG-pc
make_slow_link() {
    local delay=$1
    need vde_switch wirefilter
    mkdir -p "$VDE_DIR"
    ip link add pcbr type bridge stp_state 0 forward_delay 0
    ip link set pcbr arp off up  # the host only through br0 (link_lib.sh says why)
    ip link set mivo0 nomaster
    ip link set mivo0 master pcbr up
    start_hub hubA vdeA
    start_hub hubB vdeB
    ip link set vdeA master pcbr up
    ip link set vdeB master br0 up
    start_vde wirefilter wirefilter -v "$VDE_DIR/hubA:$VDE_DIR/hubB" -d "$delay"
    ip netns add "$PC_NS"
    LAN_NAMESPACES+=("$PC_NS")
    ip link add pc-link type veth peer name eth0 netns "$PC_NS"
    ip link set pc-link master pcbr up
    in_ns "$PC_NS" sh -ec "
        ip link set lo up
        ip addr add 192.168.7.60/24 dev eth0 && ip link set eth0 up"
    local deadline=$((SECONDS + 10))
    until in_ns "$PC_NS" ping -c 1 -W 1 "$LAN_HOST" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the slow link does not carry pings"
    done
    local rtt
    rtt=$(in_ns "$PC_NS" ping -c 2 "$LAN_HOST" | sed -n 's|^rtt [^=]*= \([0-9]*\).*|\1|p')
    [ "${rtt:-0}" -ge $((2 * delay - 10)) ] || fail "the link's round trip is $rtt ms, not $((2 * delay))"
}

# BOOTP and DNS for the LAN: addresses from .100 up, the router and the name server given,
# host records for the two Telnet hosts.
start_dnsmasq() {
    run_bg dnsmasq dnsmasq --keep-in-foreground --conf-file=/dev/null --user=root --group=root \
        --no-resolv --no-hosts --bind-interfaces --interface=br0 --except-interface=lo \
        --dhcp-range=192.168.7.100,192.168.7.150,255.255.255.0 --bootp-dynamic \
        --dhcp-option=3,"$ROUTER" --dhcp-option=6,"$LAN_HOST" \
        --dhcp-leasefile="$E2E_DIR/leases" --pid-file="$E2E_DIR/dnsmasq.pid" \
        --host-record=telnethost.lan.example,"$LAN_HOST" \
        --host-record=farhost.lan.example,"$FAR_HOST" --log-dhcp --log-queries --log-facility=-
    wait_until prints_any ss -Hlun "sport = :53"
}

# The router between the LAN and 192.168.8.0/24, and the far host behind it with its own
# Telnet server.
make_router() {
    ip netns add "$ROUTER_NS"
    LAN_NAMESPACES+=("$ROUTER_NS")
    ip netns add "$FAR_NS"
    LAN_NAMESPACES+=("$FAR_NS")
    ip link add rtr-lan type veth peer name lan0 netns "$ROUTER_NS"
    ip link set rtr-lan master br0 up
    ip link add far-link netns "$ROUTER_NS" type veth peer name far0 netns "$FAR_NS"
    in_ns "$ROUTER_NS" sh -ec "
        ip link set lo up
        ip addr add $ROUTER/24 dev lan0 && ip link set lan0 up
        ip addr add 192.168.8.254/24 dev far-link && ip link set far-link up
        sysctl -qw net.ipv4.ip_forward=1"
    in_ns "$FAR_NS" sh -ec "
        ip link set lo up
        ip addr add $FAR_HOST/24 dev far0 && ip link set far0 up
        ip route add default via 192.168.8.254"
    start_telnetd far-telnetd "$FAR_HOST" in_ns "$FAR_NS"
    # A new veth's carrier and bridge port come up a moment later (later under load): the
    # client's first ARP for the router must find it there.
    local deadline=$((SECONDS + 10))
    until ping -c 1 -W 1 "$ROUTER" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the router does not answer pings"
    done
}

# nftables rules in the router's forward path: "$@" are the rules.
router_rules() {
    in_ns "$ROUTER_NS" nft -f - <<EOF
table inet mivo {
    chain forward {
        type filter hook forward priority 0;
        $*
    }
}
EOF
}

# Records the traffic ($1: tcpdump's filter, default tcp) on mivo-pd's port of the bridge into
# $E2E_DIR/wire.pcap until capture_stop. There the frames are as mivo-pd sends and receives
# them: on br0 itself the kernel's segments may still be joined for offloading. capture_stop
# waits until a frame's text (tcpdump -v) matches $1 (grep -E), the last frame the test looks
# at, and leaves the frames as text in $E2E_DIR/wire.txt.
capture_start() {
    run_bg tcpdump tcpdump -i mivo0 -nn -U --immediate-mode -Z root -w "$E2E_DIR/wire.pcap" "${1:-tcp}"
    CAPTURE_PID=$!
    wait_until grep -q "listening on" "$E2E_DIR/tcpdump.log"
}
# grep reads to the end (no -q): tcpdump, cut off while it still writes, would fail the pipe.
captured() { tcpdump -nn -v -r "$E2E_DIR/wire.pcap" 2>/dev/null | grep -E -- "$1" >/dev/null; }
capture_stop() {
    wait_until captured "$1"
    kill "$CAPTURE_PID" 2>/dev/null || true
    wait "$CAPTURE_PID" 2>/dev/null || true
    tcpdump -nn -v -r "$E2E_DIR/wire.pcap" >"$E2E_DIR/wire.txt" 2>"$E2E_DIR/wire.err" ||
        fail "the capture cannot be read: $(cat "$E2E_DIR/wire.err")"
}

# mivo-pd on the TAP device, with WATTCP.CFG from the lines given (none: no file at all).
use_tap() {
    mkdir -p "$E2E_DIR/net"
    [ "$#" -gt 0 ] && printf '%s\r\n' "$@" >"$E2E_DIR/net/WATTCP.CFG"
    E2E_WRAP="env MIVO_PKTDRV=tap:mivo0 WATTCP.CFG=$E2E_DIR/net"
}

# Frames from the injector on the bridge to mivo-pd (at its address $1) from source $2.
inject() {
    local to=$1 from=$2
    shift 2
    "$FRAME_INJECTOR" br0 "$PD_MAC" "$to" "$from" "$@" || fail "injector failed: $*"
}

# Waits for the remote shell's prompt ("# " for root) after the Telnet server has started it.
wait_prompt() {
    local deadline=$((SECONDS + ${1:-10}))
    until [ "$(count_lines "#")" -ge 1 ] || screen | grep -q '# $'; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt"
        sleep 0.05
    done
}
