#!/usr/bin/env bash
# Both builds over a matrix of links (link_lib.sh): clean, 20 ms and 200 ms round trips, 1%
# loss, 1% loss with 20 ms, 5% loss with 200 ms. In each, a host's output of $1 bytes (default
# 10 MiB) into the session log and a file of as many bytes sent, each SHA-256 equal on both
# ends; a table of MiB/s for each build and pd's time over pctcp's, and beside the file send
# `cat FILE | telnet` from mivo-pctcp's side with each build's time over telnet's. The links after $1, by
# their names, run only those. With LINK_CAPTURE set to a folder, each link's frames (headers
# only) go there as LINK-pd.pcap (mivo-pd's TAP device) and LINK-pctcp.pcap (mivo-pctcp's
# veth), as each client sends and receives them. By hand:
#   link_matrix_test.sh 10485760
#   LINK_CAPTURE=/tmp/frames link_matrix_test.sh 10485760 200ms
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss awk
source "$(dirname "$0")/lan_lib.sh"
source "$(dirname "$0")/link_lib.sh"

BYTES=${1:-10485760}
# name, delay each way (ms), loss each way (%)
LINKS=("clean 0 0" "20ms 10 0" "200ms 100 0" "1%loss 0 1" "1%loss+20ms 10 1" "5%loss+200ms 100 5")
if [ "$#" -gt 1 ]; then
    chosen=()
    for link in "${LINKS[@]}"; do
        for name in "${@:2}"; do [ "${link%% *}" = "$name" ] && chosen+=("$link"); done
    done
    LINKS=("${chosen[@]}")
fi

make_lan
make_links
make_text "$E2E_DIR/output.txt" "$BYTES"
make_text "$E2E_DIR/send.txt" "$BYTES"
sed -i 's/$/\r/' "$E2E_DIR/send.txt"
send_bytes=$(stat -c %s "$E2E_DIR/send.txt")
# The slowest cell (5% loss, 200 ms) moves some 10 KiB/s at worst.
limit=$((60 + BYTES / 5000))

mib_per_s() {
    awk -v b="$1" -v ms="$2" 'BEGIN { printf "%.3f", b / 1048576 / (ms / 1000) }'
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

rows=()
for link in "${LINKS[@]}"; do
    read -r name delay loss <<<"$link"
    set_link "$delay" "$loss"
    if [ -n "${LINK_CAPTURE:-}" ]; then
        mkdir -p "$LINK_CAPTURE"
        captures=()
        for device in mivo0:pd pc-link:pctcp; do
            run_bg "capture-$name-${device#*:}" tcpdump -i "${device%:*}" -nn -s 96 -Z root \
                -w "$LINK_CAPTURE/$name-${device#*:}.pcap" "tcp port $OUTPUT_PORT or tcp port $SEND_PORT"
            captures+=($!)
            wait_until grep -q "listening on" "$E2E_DIR/capture-$name-${device#*:}.log"
        done
    fi
    declare -A ms=()
    for client in mivo-pd mivo-pctcp; do
        output_run "$client" "$E2E_DIR/output.txt" "$limit"
        ms[$client.output]=$RUN_MS
        send_run "$client" "$E2E_DIR/send.txt" "$limit"
        ms[$client.send]=$RUN_MS
    done
    telnet_send_run "$E2E_DIR/send.txt" "$limit"
    ms[telnet.send]=$RUN_MS
    row=$(printf '%-14s | %8s / %-8s %5sx | %8s / %-8s %5sx | %8s %5sx %5sx' "$name" \
        "$(mib_per_s "$BYTES" "${ms[mivo-pd.output]}")" \
        "$(mib_per_s "$BYTES" "${ms[mivo-pctcp.output]}")" \
        "$(ratio "${ms[mivo-pd.output]}" "${ms[mivo-pctcp.output]}")" \
        "$(mib_per_s "$send_bytes" "${ms[mivo-pd.send]}")" \
        "$(mib_per_s "$send_bytes" "${ms[mivo-pctcp.send]}")" \
        "$(ratio "${ms[mivo-pd.send]}" "${ms[mivo-pctcp.send]}")" \
        "$(mib_per_s "$send_bytes" "${ms[telnet.send]}")" \
        "$(ratio "${ms[mivo-pd.send]}" "${ms[telnet.send]}")" \
        "$(ratio "${ms[mivo-pctcp.send]}" "${ms[telnet.send]}")")
    [ -n "${LINK_CAPTURE:-}" ] && kill "${captures[@]}"
    echo "$row"
    rows+=("$row")
    unset ms
done
echo
echo "$BYTES bytes each way; MiB/s pd / pctcp and pd's time over pctcp's; telnet's MiB/s and"
echo "the time of pd, then of pctcp, over telnet's"
printf '%-14s | %-26s | %-26s | %s\n' link "host output" "file send" "cat | telnet"
printf '%s\n' "${rows[@]}"
echo "PASS both builds over every link, every transfer intact"
