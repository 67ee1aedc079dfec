#!/usr/bin/env bash
# The builds over one lossy, slow link: 5% of the TCP segments dropped each way (nftables) and
# 100 ms of delay each way (vde_wirefilter between two VDE hubs). A host's output of $1 bytes
# (default 1 MiB) reaches the client's session log intact, and a file of $2 bytes (default
# 1 MiB) sent with $SEND reaches the host intact (SHA-256 on both ends). The builds after
# them (default: mivo-pd mivo-pctcp) each do both; the time each took is printed as it ends.
# The link is lan_lib.sh's make_slow_link: mivo-pd on its TAP device, mivo-pctcp in the PC's
# namespace.
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss vde_switch wirefilter sha256sum base64
source "$(dirname "$0")/lan_lib.sh"

OUTPUT_BYTES=${1:-1048576}
SEND_BYTES=${2:-1048576}
CLIENTS=("${@:3}")
[ "${#CLIENTS[@]}" -gt 0 ] || CLIENTS=(mivo-pd mivo-pctcp)
OWN=192.168.7.20

# The test traffic loses 5% of its segments each way.
lose_segments() {
    nft -f - <<EOF
table inet mivo {
    chain input {
        type filter hook input priority 0;
        tcp dport { 2424, 2425 } numgen random mod 100 < 5 counter drop
    }
    chain output {
        type filter hook output priority 0;
        tcp sport { 2424, 2425 } numgen random mod 100 < 5 counter drop
    }
}
EOF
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

# The client for the next run, in a fresh pane.
use_client() {
    E2E_CLIENT=$1
    if [ "$1" = mivo-pd ]; then E2E_CLIENT_BIN=$MIVO_PD_BIN; else E2E_CLIENT_BIN=$MIVO_BIN; fi
    "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
    rm -f "$E2E_DIR/status"
}

# The host's output into the client's session log.
output_run() {
    local client=$1 limit=$2
    rm -f "$E2E_DIR/output.log"
    run_bg output-host socat -u OPEN:"$E2E_DIR/output.txt" TCP-LISTEN:2424,bind="$LAN_HOST",reuseaddr
    wait_until ss -Hltn "sport = :2424"
    use_client "$client"
    install_client "TermType=vt100" "RecordLog=yes"
    local start=$SECONDS
    start_client "$LAN_HOST" 2424
    wait_screen " LogFile name  > "
    for _ in $(seq 12); do "${E2E_TMUX[@]}" send-keys -t mivo BSpace; done
    type_line "output.log"
    wait_screen " << Connection refused >>" "$limit"
    expect_status 0
    echo "$client: $OUTPUT_BYTES bytes of host output in $((SECONDS - start)) s"
    [ "$(sha256sum <"$E2E_DIR/output.log")" = "$(sha256sum <"$E2E_DIR/output.txt")" ] ||
        fail "$client: the output arrived damaged ($(stat -c %s "$E2E_DIR/output.log") bytes logged)"
}

# A file sent with $SEND; the host takes exactly its length, then closes.
send_run() {
    local client=$1 limit=$2
    rm -f "$E2E_DIR/received.txt"
    run_bg send-host socat -u TCP-LISTEN:2425,bind="$LAN_HOST",reuseaddr \
        SYSTEM:"head -c $SEND_BYTES >$E2E_DIR/received.txt"
    wait_until ss -Hltn "sport = :2425"
    use_client "$client"
    install_client "TermType=vt100" "*Commands" 's:$SEND'
    local start=$SECONDS
    start_client "$LAN_HOST" 2425
    sleep 1
    "${E2E_TMUX[@]}" send-keys -t mivo M-s
    wait_screen "File name"
    type_line "$E2E_DIR/send.txt"
    wait_screen " << Connection refused >>" "$limit"
    expect_status 0
    echo "$client: a file of $SEND_BYTES bytes sent in $((SECONDS - start)) s"
    [ "$(sha256sum <"$E2E_DIR/received.txt")" = "$(sha256sum <"$E2E_DIR/send.txt")" ] ||
        fail "$client: the file arrived damaged ($(stat -c %s "$E2E_DIR/received.txt") bytes)"
}

make_lan
make_slow_link 100
lose_segments
make_text "$E2E_DIR/output.txt" "$OUTPUT_BYTES"
make_text "$E2E_DIR/send.txt" "$SEND_BYTES"
# CR LF line ends: the file send's default line delimiter sends them as they are.
sed -i 's/$/\r/' "$E2E_DIR/send.txt"
SEND_BYTES=$(stat -c %s "$E2E_DIR/send.txt")
limit=$((60 + (OUTPUT_BYTES + SEND_BYTES) / 20000))

mkdir -p "$E2E_DIR/net"
printf 'MY_IP=%s\r\nNETMASK=255.255.255.0\r\n' "$OWN" >"$E2E_DIR/net/WATTCP.CFG"
for client in "${CLIENTS[@]}"; do
    case $client in
    mivo-pd) E2E_WRAP="env MIVO_PKTDRV=tap:mivo0 WATTCP.CFG=$E2E_DIR/net" ;;
    mivo-pctcp) E2E_WRAP="ip netns exec $PC_NS" ;;
    *) fail "unknown client $client" ;;
    esac
    output_run "$client" "$limit"
    send_run "$client" "$limit"
done
echo "segments dropped: $(dropped input) towards the host, $(dropped output) from it"
[ "$(dropped input)" -gt 0 ] && [ "$(dropped output)" -gt 0 ] || fail "the link lost nothing"
echo "PASS both builds over a lossy, slow link"
