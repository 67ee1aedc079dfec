#!/usr/bin/env bash
# The builds over one lossy, slow link: 5% of the TCP segments dropped each way (nftables, with
# offloads off, so per frame) and 100 ms of delay each way (vde_wirefilter between two VDE
# hubs; link_lib.sh). A host's output of $1 bytes (default 1 MiB) reaches the client's session
# log intact, and a file of $2 bytes (default 1 MiB) sent with $SEND reaches the host intact
# (SHA-256 on both ends). The builds after them (default: mivo-pd mivo-pctcp) each do both;
# the time each took is printed as it ends.
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
source "$(dirname "$0")/lan_lib.sh"
source "$(dirname "$0")/link_lib.sh"

OUTPUT_BYTES=${1:-1048576}
SEND_BYTES=${2:-1048576}
CLIENTS=("${@:3}")
[ "${#CLIENTS[@]}" -gt 0 ] || CLIENTS=(mivo-pd mivo-pctcp)

make_lan
make_links
set_link 100 5
make_text "$E2E_DIR/output.txt" "$OUTPUT_BYTES"
make_text "$E2E_DIR/send.txt" "$SEND_BYTES"
# CR LF line ends: the file send's default line delimiter sends them as they are.
sed -i 's/$/\r/' "$E2E_DIR/send.txt"
limit=$((60 + (OUTPUT_BYTES + $(stat -c %s "$E2E_DIR/send.txt")) / 20000))

for client in "${CLIENTS[@]}"; do
    output_run "$client" "$E2E_DIR/output.txt" "$limit"
    echo "$client: $OUTPUT_BYTES bytes of host output in $RUN_MS ms"
    send_run "$client" "$E2E_DIR/send.txt" "$limit"
    echo "$client: a file of $(stat -c %s "$E2E_DIR/send.txt") bytes sent in $RUN_MS ms"
done
echo "segments dropped: $(dropped input) towards the host, $(dropped output) from it"
[ "$(dropped input)" -gt 0 ] && [ "$(dropped output)" -gt 0 ] || fail "the link lost nothing"
echo "PASS both builds over a lossy, slow link"
