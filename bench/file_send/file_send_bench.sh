#!/usr/bin/env bash
# Throughput of $SEND: a 16 MiB text file sent by the real client to the demo host, and the
# same file sent by busybox nc to a demo host of its own, in each round of the same run. The
# time runs from the Enter that ends the file name (from nc's start) until the host has
# recorded every byte; the ratio is the client's time over nc's. The host must have received
# the file exactly.
source "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
need tmux busybox base64 cmp

SIZE=$((16 * 1024 * 1024))
ROUNDS=3
FILE=$E2E_DIR/send.txt
[ ${#FILE} -le 60 ] || fail "the name prompt takes 60 characters: $FILE"
# Printable lines with LF ends: the line-delimiter rewriting leaves them as they are.
head -c $((SIZE * 3 / 4)) /dev/urandom >"$E2E_DIR/random"
base64 -w 76 "$E2E_DIR/random" >"$FILE"
truncate -s $SIZE "$FILE"
# The host greets, then holds the connection and does not echo.
printf 'greet\necho off\nsleep 120000\n' >"$E2E_DIR/script"

now() { date +%s.%N; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# Waits until the record $1 holds $2 bytes more than it did at the start; prints the seconds.
wait_recorded() {
    local record=$1 base=$2 start=$3 deadline=$((SECONDS + 120))
    until [ $(($(size_of "$record") - base)) -ge "$SIZE" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the host did not receive the whole file"
        sleep 0.005
    done
    awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'
}

expect_file_received() {
    tail -c "$SIZE" "$1" | cmp -s - "$FILE" || fail "the host received other bytes than the file"
}

new_host() {
    rm -f "$E2E_DIR/port" "$E2E_DIR/$1"
    start_demo_host --timeout 300 --script "$E2E_DIR/script" --record "$E2E_DIR/$1"
}

client_seconds() {
    new_host record.mivo
    "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
    rm -f "$E2E_DIR/status"
    start_client 127.0.0.1 "$DEMO_PORT"
    wait_screen "Kanji code of this session"
    sleep 0.3  # the opening exchange is over
    local base
    base=$(size_of "$E2E_DIR/record.mivo")
    "${E2E_TMUX[@]}" send-keys -t mivo M-s
    wait_screen "File name"
    "${E2E_TMUX[@]}" send-keys -t mivo -l -- "$FILE"
    local start
    start=$(now)
    "${E2E_TMUX[@]}" send-keys -t mivo Enter
    CLIENT_SECONDS=$(wait_recorded "$E2E_DIR/record.mivo" "$base" "$start")
    expect_file_received "$E2E_DIR/record.mivo"
}

nc_seconds() {
    new_host record.nc
    local start
    start=$(now)
    busybox nc 127.0.0.1 "$DEMO_PORT" <"$FILE" >/dev/null &
    E2E_PIDS+=($!)
    NC_SECONDS=$(wait_recorded "$E2E_DIR/record.nc" 0 "$start")
    expect_file_received "$E2E_DIR/record.nc"
}

install_client "TermType=vt100" "Kanji=SJIS" "*Commands" 's:$SEND'
echo "16 MiB sent to the demo host on 127.0.0.1, $ROUNDS rounds"
for round in $(seq "$ROUNDS"); do
    client_seconds
    nc_seconds
    awk -v r="$round" -v m="$CLIENT_SECONDS" -v n="$NC_SECONDS" -v s="$SIZE" 'BEGIN {
        printf "round %d: mivo $SEND %.3f s (%.1f MiB/s), busybox nc %.3f s (%.1f MiB/s), ratio %.2f\n",
            r, m, s / m / 1048576, n, s / n / 1048576, m / n }'
done
