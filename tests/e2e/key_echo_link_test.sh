#!/usr/bin/env bash
# Typed keys over a lossy, slow link (link_lib.sh: 5% loss each way and 200 ms round trips
# unless $1 and $2 give the loss in percent and the delay each way in ms): $3 keys (default
# 120) typed one at a time into each build, a host that echoes each byte, and how long each
# key took from the keystroke to its echo on the screen. Prints, for each build, the keys
# over 1 s, the median and the slowest. By hand only (it asserts no times):
#   key_echo_link_test.sh [LOSS DELAY KEYS]
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss awk python3
source "$(dirname "$0")/lan_lib.sh"
source "$(dirname "$0")/link_lib.sh"

LOSS=${1:-5}
DELAY=${2:-100}
KEYS=${3:-120}

make_lan
make_links
set_link "$DELAY" "$LOSS"

# The host: it says it echoes (IAC WILL ECHO, so that the client shows nothing itself), then
# that it is ready, and sends back every byte but the Telnet commands.
cat >"$E2E_DIR/echo.py" <<'PY'
import os
os.write(1, bytes([255, 251, 1]) + b"ready\r\n")
command = 0
while True:
    data = os.read(0, 4096)
    if not data:
        break
    out = bytearray()
    for b in data:
        if command:
            command -= 1
        elif b == 255:
            command = 2
        else:
            out.append(b)
    if out:
        os.write(1, bytes(out))
PY

# The x on the screen: every key is one, and the host's echo adds it to those of the banner.
echoes() { screen | tr -cd x | wc -c; }

# Milliseconds from each key to its echo, one a line, into $1.
type_keys() {
    local out=$1 key start deadline base
    : >"$out"
    base=$(echoes)
    for ((key = 1; key <= KEYS; ++key)); do
        start=$(now_ms)
        "${E2E_TMUX[@]}" send-keys -t mivo -l x
        deadline=$((SECONDS + 60))
        until [ "$(echoes)" -ge $((base + key)) ]; do
            [ "$SECONDS" -lt "$deadline" ] || fail "key $key never echoed"
            sleep 0.005
        done
        echo $(($(now_ms) - start)) >>"$out"
        # A typist's pause between keys, so that each goes alone.
        sleep 0.1
    done
}

for client in mivo-pd mivo-pctcp; do
    run_bg echo-host socat TCP-LISTEN:$OUTPUT_PORT,bind="$LAN_HOST",reuseaddr \
        EXEC:"python3 -u $E2E_DIR/echo.py"
    wait_until prints_any ss -Hltn "sport = :$OUTPUT_PORT"
    use_client "$client"
    install_client "TermType=vt100"
    start_client "$LAN_HOST" $OUTPUT_PORT
    wait_screen ready 30
    type_keys "$E2E_DIR/$client.ms"
    kill_tmux
    kill "${E2E_PIDS[-1]}" 2>/dev/null || true
done

echo "$KEYS keys at $LOSS% loss each way and $((2 * DELAY)) ms round trips (ms from key to echo)"
printf '%-11s %13s %8s %8s\n' build "over 1000 ms" median slowest
for client in mivo-pd mivo-pctcp; do
    sort -n "$E2E_DIR/$client.ms" | awk -v name="$client" '
        { v[NR] = $1; if ($1 > 1000) slow++ }
        END { printf "%-11s %13d %8d %8d\n", name, slow, v[int((NR + 1) / 2)], v[NR] }'
done
