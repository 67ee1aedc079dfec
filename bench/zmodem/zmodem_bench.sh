#!/usr/bin/env bash
# Throughput of a ZMODEM download: 32 MiB of random bytes sent by the host's sz through
# inetutils-telnetd on port 23 (in a network namespace of the run's own), received by Mivo
# (each build) and by lrzsz's rz behind Debian's telnet client (telnet -8) on the same kind of
# link, in each round of the same run. The time runs from the command typed until the file
# is complete; every copy must equal the host's file.
source "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
need tmux socat sz rz telnet cmp
[ "$E2E_IN_NETNS" = 1 ] || fail "the benchmark needs a network namespace of its own"

SIZE=$((32 * 1024 * 1024))
ROUNDS=3
mkdir -p "$E2E_DIR/host" "$E2E_DIR/mivo" "$E2E_DIR/rz"
head -c $SIZE /dev/urandom >"$E2E_DIR/host/big"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export PS1='host\$ ' PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd $(printf '%q' "$E2E_DIR/host")
exec sh -i
SHELL
cat >"$E2E_DIR/rzside" <<RZ
#!/bin/sh
sleep 1
printf 'sz big\r'
cd $(printf '%q' "$E2E_DIR/rz") && exec rz -y -q
RZ
chmod +x "$E2E_DIR/shell" "$E2E_DIR/rzside"
start_server socat TCP-LISTEN:23,bind=127.0.0.1,reuseaddr,fork \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

mivo_seconds() {
    E2E_CLIENT=$1
    if [ "$1" = mivo-pd ]; then E2E_CLIENT_BIN=$MIVO_PD_BIN; else E2E_CLIENT_BIN=$MIVO_BIN; fi
    rm -f "$E2E_DIR/mivo/big" "$E2E_DIR/status"
    "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
    install_client "TermType=vt100" "DownloadDir=$E2E_DIR/mivo" "ZmodemReceive=yes"
    if [ "$1" = mivo-pd ]; then start_client 10.0.2.2 23; else start_client 127.0.0.1 23; fi
    wait_screen 'host$'
    "${E2E_TMUX[@]}" send-keys -t mivo -l 'sz big'
    local start
    start=$(now)
    "${E2E_TMUX[@]}" send-keys -t mivo Enter
    local deadline=$((SECONDS + 300))
    until screen | tail -1 | grep -qF "Received big"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "Mivo did not receive the file"
        sleep 0.01
    done
    MIVO_SECONDS=$(since "$start")
    cmp -s "$E2E_DIR/mivo/big" "$E2E_DIR/host/big" || fail "Mivo received other bytes"
    type_line exit
}

rz_seconds() {
    rm -f "$E2E_DIR/rz/big"
    local start
    start=$(now)
    # The command goes out a second after the start; that second is not the transfer's.
    timeout 300 socat EXEC:"$E2E_DIR/rzside" EXEC:"telnet -8 -E 127.0.0.1 23" 2>/dev/null || true
    RZ_SECONDS=$(awk -v s="$(since "$start")" 'BEGIN { printf "%.3f", s - 1 }')
    cmp -s "$E2E_DIR/rz/big" "$E2E_DIR/host/big" || fail "rz received other bytes"
}

echo "32 MiB from sz through inetutils-telnetd, $ROUNDS rounds"
for round in $(seq "$ROUNDS"); do
    line="round $round:"
    for client in mivo-pctcp mivo-pd; do
        mivo_seconds $client
        line+=$(awk -v c=$client -v t="$MIVO_SECONDS" -v s=$SIZE \
            'BEGIN { printf " %s %.2f s (%.1f MiB/s),", c, t, s / t / 1048576 }')
    done
    rz_seconds
    line+=$(awk -v t="$RZ_SECONDS" -v s=$SIZE 'BEGIN { printf " lrzsz rz %.2f s (%.1f MiB/s)", t, s / t / 1048576 }')
    echo "$line"
done
