# Links of a chosen delay and loss between the host and both builds, and the two transfers
# timed over them. Source it after lan_lib.sh (make_lan first).
#
#   pc side: bridge pcbr -- mivo0 (TAP, mivo-pd)  and  veth -- namespace "pc" 192.168.7.60
#            (mivo-pctcp)
#       pcbr -- vdeA == hub A == wirefilter == hub B == vdeB -- br0 192.168.7.1 (the host)
#
# set_link DELAY LOSS: DELAY ms each way through the wirefilter (0: the pc side's ports join br0
# directly, a clean veth and TAP link), LOSS percent of the test's TCP segments dropped each way
# by nftables on the host. Offloads are off on every link, so that the host sends and loses
# single frames as on a wire, not segments the kernel joins for offloading.
need vde_switch wirefilter sha256sum base64 ethtool telnet timeout

OWN=192.168.7.20
PC_NS=$LAN_NS_TAG-pc
VDE_DIR=$E2E_DIR/vde
OUTPUT_PORT=2424
SEND_PORT=2425

# VDE programs run as daemons (in the foreground they end when their input does); their
# process ids come from their pid files.
VDE_PID_FILES=()
stop_vde() {
    local file=$1
    [ -s "$file" ] && kill "$(cat "$file")" 2>/dev/null
    rm -f "$file"
}
vde_cleanup() {
    local file
    for file in "${VDE_PID_FILES[@]}"; do stop_vde "$file"; done
    lan_cleanup
}
trap vde_cleanup EXIT

# start_vde and start_hub: lan_lib.sh.

offloads_off() {
    ethtool -K "$1" tso off gso off gro off >/dev/null 2>&1 || true
    # What a device cannot change stays as it is; segmentation must be off where the host sends.
    if ethtool -k "$1" 2>/dev/null | grep -qE '^(tcp-segmentation|generic-segmentation)-offload: on'; then
        fail "offloads stay on on $1"
    fi
}

make_links() {
    mkdir -p "$VDE_DIR"
    ip link add pcbr type bridge stp_state 0 forward_delay 0
    # The host must be reached through br0 alone: a bridge that is up delivers to the host's
    # own stack too, which would answer ARP for 192.168.7.1 on pcbr with pcbr's address, past
    # the wirefilter, and a client that kept that answer loses the host when the link changes.
    ip link set pcbr arp off up
    start_hub hubA vdeA
    start_hub hubB vdeB
    ip link set vdeA master pcbr up
    ip link set vdeB master br0 up
    ip netns add "$PC_NS"
    LAN_NAMESPACES+=("$PC_NS")
    ip link add pc-link type veth peer name eth0 netns "$PC_NS"
    ip link set pc-link up
    in_ns "$PC_NS" sh -ec "
        ip link set lo up
        ip addr add 192.168.7.60/24 dev eth0 && ip link set eth0 up"
    local device
    for device in br0 pcbr mivo0 pc-link vdeA vdeB; do offloads_off "$device"; done
    in_ns "$PC_NS" ethtool -K eth0 tso off gso off gro off >/dev/null 2>&1 || true
}

set_link() {
    local delay=$1 loss=$2 bridge=br0
    stop_vde "$VDE_DIR/wirefilter.pid"
    if [ "$delay" -gt 0 ]; then
        bridge=pcbr
        start_vde wirefilter wirefilter -v "$VDE_DIR/hubA:$VDE_DIR/hubB" -d "$delay"
    fi
    ip link set mivo0 nomaster
    ip link set pc-link nomaster
    ip link set mivo0 master "$bridge" up
    ip link set pc-link master "$bridge" up
    nft delete table inet mivo 2>/dev/null || true
    nft -f - <<NFT
table inet mivo {
    chain input {
        type filter hook input priority 0;
        tcp dport { $OUTPUT_PORT, $SEND_PORT } numgen random mod 100 < $loss counter drop
    }
    chain output {
        type filter hook output priority 0;
        tcp sport { $OUTPUT_PORT, $SEND_PORT } numgen random mod 100 < $loss counter drop
    }
}
NFT
    local deadline=$((SECONDS + 30))
    until in_ns "$PC_NS" ping -c 1 -W 1 "$LAN_HOST" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "the link does not carry pings: $(bridge link; ps -e -o pid,args | grep -E '[w]irefilter|[v]de_switch')"
    done
    local rtt
    rtt=$(in_ns "$PC_NS" ping -c 2 -i 0.2 "$LAN_HOST" | sed -n 's|^rtt [^=]*= \([0-9]*\).*|\1|p')
    [ "${rtt:-0}" -ge $((2 * delay * 95 / 100)) ] || fail "the link's round trip is $rtt ms, not $((2 * delay))"
}

# Segments the loss rules dropped, towards the host and from it.
dropped() {
    nft list chain inet mivo "$1" | sed -n 's/.*counter packets \([0-9]*\).*/\1/p'
}

# Base64 text of N random bytes' worth, LF line ends: nothing a terminal or Telnet changes.
make_text() {
    head -c "$2" /dev/urandom | base64 -w 76 >"$1.whole"
    head -c "$2" "$1.whole" >"$1"
}

# The client for the next run, in a fresh pane, and how it reaches the LAN.
use_client() {
    E2E_CLIENT=$1
    case $1 in
    mivo-pd)
        E2E_CLIENT_BIN=$MIVO_PD_BIN
        mkdir -p "$E2E_DIR/net"
        printf 'MY_IP=%s\r\nNETMASK=255.255.255.0\r\n' "$OWN" >"$E2E_DIR/net/WATTCP.CFG"
        E2E_WRAP="env MIVO_PKTDRV=tap:mivo0 WATTCP.CFG=$E2E_DIR/net" ;;
    mivo-pctcp)
        E2E_CLIENT_BIN=$MIVO_BIN
        E2E_WRAP="ip netns exec $PC_NS" ;;
    *) fail "unknown client $1" ;;
    esac
    kill_tmux
    rm -f "$E2E_DIR/status"
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# The host's output of FILE into the client's session log: its milliseconds, from the moment
# the client reads (the host starts once the log's name has been given) to the host's close
# shown, in $RUN_MS.
output_run() {
    local client=$1 file=$2 limit=$3
    rm -f "$E2E_DIR/output.log" "$E2E_DIR/go"
    run_bg output-host socat -u SYSTEM:"while [ ! -e $E2E_DIR/go ]; do sleep 0.01; done; cat $file" \
        TCP-LISTEN:$OUTPUT_PORT,bind="$LAN_HOST",reuseaddr
    wait_until prints_any ss -Hltn "sport = :$OUTPUT_PORT"
    use_client "$client"
    install_client "TermType=vt100" "RecordLog=yes"
    start_client "$LAN_HOST" $OUTPUT_PORT
    wait_screen " LogFile name  > "
    for _ in $(seq 12); do "${E2E_TMUX[@]}" send-keys -t mivo BSpace; done
    type_line "output.log"
    local start
    start=$(now_ms)
    touch "$E2E_DIR/go"
    wait_screen " << Connection refused >>" "$limit"
    RUN_MS=$(($(now_ms) - start))
    expect_status 0
    [ "$(sha256sum <"$E2E_DIR/output.log")" = "$(sha256sum <"$file")" ] ||
        fail "$client: the output arrived damaged ($(stat -c %s "$E2E_DIR/output.log") bytes logged)"
}

# The host of a file send: it takes exactly $1 bytes into received.txt, then closes.
start_send_host() {
    rm -f "$E2E_DIR/received.txt"
    run_bg send-host socat -u TCP-LISTEN:$SEND_PORT,bind="$LAN_HOST",reuseaddr \
        SYSTEM:"head -c $1 >$E2E_DIR/received.txt"
    wait_until prints_any ss -Hltn "sport = :$SEND_PORT"
}

# Waits until the host has taken $1 bytes, at most $2 seconds; the time then in $RECEIVED_MS.
wait_received() {
    local deadline=$((SECONDS + $2))
    until [ "$(stat -c %s "$E2E_DIR/received.txt" 2>/dev/null || echo 0)" -ge "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the host did not receive the whole file"
        sleep 0.005
    done
    RECEIVED_MS=$(now_ms)
}

# FILE sent by `cat FILE | telnet` from the pc side's namespace (the host's TCP, as
# mivo-pctcp's): the milliseconds from telnet's start until the host has every byte in
# $RUN_MS. Telnet turns CR LF into CR NUL, so only the count is checked.
telnet_send_run() {
    local file=$1 limit=$2 bytes start
    bytes=$(stat -c %s "$file")
    start_send_host "$bytes"
    start=$(now_ms)
    timeout "$limit" ip netns exec "$PC_NS" sh -c "cat $file | telnet $LAN_HOST $SEND_PORT" \
        >"$E2E_DIR/telnet.log" 2>&1 &
    wait_received "$bytes" "$limit"
    RUN_MS=$((RECEIVED_MS - start))
    wait $! || true
}

# FILE sent with $SEND; the host takes exactly its length, then closes: the milliseconds from
# the Enter after the name until the host has every byte in $RUN_MS.
send_run() {
    local client=$1 file=$2 limit=$3 bytes
    bytes=$(stat -c %s "$file")
    start_send_host "$bytes"
    use_client "$client"
    install_client "TermType=vt100" "*Commands" 's:$SEND'
    start_client "$LAN_HOST" $SEND_PORT
    wait_until prints_any ss -Htn state established "sport = :$SEND_PORT"
    "${E2E_TMUX[@]}" send-keys -t mivo M-s
    wait_screen "File name"
    "${E2E_TMUX[@]}" send-keys -t mivo -l -- "$file"
    local start
    start=$(now_ms)
    "${E2E_TMUX[@]}" send-keys -t mivo Enter
    wait_received "$bytes" "$limit"
    RUN_MS=$((RECEIVED_MS - start))
    wait_screen " << Connection refused >>" "$limit"
    expect_status 0
    [ "$(sha256sum <"$E2E_DIR/received.txt")" = "$(sha256sum <"$file")" ] ||
        fail "$client: the file arrived damaged ($(stat -c %s "$E2E_DIR/received.txt") bytes;" \
            "$(cmp "$E2E_DIR/received.txt" "$file" 2>&1 | head -n 1))"
}
