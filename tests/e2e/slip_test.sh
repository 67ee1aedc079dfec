#!/usr/bin/env bash
# mivo-pd over a serial line running SLIP: a pty whose other side mivo-slip-bridge joins to a
# TUN device sl0 in the test's network namespace (host 192.168.9.1, mivo-pd 192.168.9.2;
# 192.168.10.1 beyond it, reached through GATEWAY), inetutils-telnetd behind it. $1 is the case:
#   session     a login through the gateway (a user of the test's own, name and password),
#               one echo, a Japanese line; $EXIT resets the connection on the wire (tcpdump),
#               and the line's settings are put back
#   transfer    1 MiB of host output into the session log and a 1 MiB file send, both compared
#               by SHA-256
#   noise       the bridge puts random bytes between frames and flips a bit in every 100th
#               frame each way: the session goes on, nothing shown twice; 1 MiB of host output
#               reaches the session log whole
#   throughput  the line paced at 115200 baud: host output whole, its rate printed as a FIGURE
#               beside the line's
#   bootp       no WATTCP.CFG: BOOTP fails at once with a serial-line driver, status 3
#   failures    a line that cannot be had: the packet driver's messages, status 1 (no TUN)
E2E_CLIENT=mivo-pd
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/login_lib.sh"
need tmux ss socat sha256sum base64 tcpdump stty flock
[ -n "${SLIP_BRIDGE:-}" ] || fail "SLIP_BRIDGE is not set"

HOST=192.168.9.1
OWN=192.168.9.2
FAR=192.168.10.1
OUTPUT_PORT=2424
SEND_PORT=2425
NET_CFG=("MY_IP=$OWN" "NETMASK=255.255.255.0" "GATEWAY=$HOST" "SOCKDELAY=10")

# Writes WATTCP.CFG from the lines given (none: no file) and runs the client on the line $1.
use_line() {
    local line=$1
    shift
    mkdir -p "$E2E_DIR/net"
    rm -f "$E2E_DIR/net/WATTCP.CFG" "$E2E_DIR/status"
    [ "$#" -gt 0 ] && printf '%s\r\n' "$@" >"$E2E_DIR/net/WATTCP.CFG"
    E2E_WRAP="env MIVO_PKTDRV=slip:$line WATTCP.CFG=$E2E_DIR/net"
}

# The bridge with the arguments given, sl0 up with the host's addresses; sets PTY.
start_bridge() {
    need_network
    "$SLIP_BRIDGE" sl0 "$E2E_DIR/pty" "$@" </dev/null >"$E2E_DIR/bridge.log" 2>&1 &
    E2E_PIDS+=($!)
    BRIDGE_PID=$!
    wait_until test -s "$E2E_DIR/pty"
    PTY=$(cat "$E2E_DIR/pty")
    wait_until ip link show sl0
    # A serial line's short queue: where a busy line drops the host's packets.
    ip link set sl0 mtu 1500 txqueuelen 10 up
    sysctl -qw net.ipv6.conf.sl0.disable_ipv6=1 2>/dev/null || true
    ip addr add "$HOST/24" dev sl0
    ip addr add "$FAR/32" dev lo
}

# On a failure: the bridge's counts and messages, the peers' messages, the line's settings.
e2e_fail_details() {
    if [ -n "${BRIDGE_PID:-}" ]; then
        if kill -USR1 "$BRIDGE_PID" 2>/dev/null; then
            local deadline=$((SECONDS + 2))
            until grep -q "^frames to the line" "$E2E_DIR/bridge.log" || [ "$SECONDS" -ge "$deadline" ]; do
                sleep 0.02
            done
        else
            echo "--- the bridge has ended ---"
        fi
    fi
    local log
    for log in bridge.log telnetd.err server.log output-host.log send-host.log status; do
        [ -s "$E2E_DIR/$log" ] || continue
        echo "--- $log ---"
        tail -n 20 "$E2E_DIR/$log"
    done
    [ -z "${PTY:-}" ] || { echo "--- the line ---"; stty -F "$PTY" -a; }
}

need_network() {
    if [ "$E2E_IN_NETNS" != 1 ] || [ ! -c /dev/net/tun ]; then
        echo "SKIP: the serial line's far end needs root, a network namespace and /dev/net/tun"
        exit $E2E_SKIP
    fi
    [ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
}

bridge_counts() {
    kill -USR1 "$BRIDGE_PID"
    wait_until grep -q "^frames to the line" "$E2E_DIR/bridge.log"
    tail -1 "$E2E_DIR/bridge.log"
}

make_session_home() {
    make_login_home "$1"
    printf '日本語の行です。\n' >"$1/ja.txt"
}

start_telnetd() {
    cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export LANG=C.UTF-8 PS1='# '
cd $(printf '%q' "$E2E_DIR")
exec /bin/sh -i
SHELL
    chmod +x "$E2E_DIR/shell"
    socat TCP-LISTEN:23,bind="$FAR",reuseaddr,fork \
        EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork 2>"$E2E_DIR/telnetd.err" &
    E2E_PIDS+=($!)
    wait_until prints_any ss -Hltn "src $FAR:23" sport = :23
}

wait_prompt() {
    local deadline=$((SECONDS + ${1:-20}))
    until [ "$(count_lines "#")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt"
        sleep 0.05
    done
}

# The shell answers a command once and shows its output once, on the screen once it is drawn.
expect_answer_once() {
    local word=$1 shown
    type_line "echo \"$word\""
    local deadline=$((SECONDS + 20))
    until [ "$(count_lines "$word")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no $word from the shell"
        sleep 0.05
    done
    shown=$(settled_screen "echo \"$word\"")
    local typed answers
    typed=$(grep -c "echo \"$word\" *$" <<<"$shown" || true)
    answers=$(sed 's/[[:space:]]*$//' <<<"$shown" | grep -cxF -- "$word" || true)
    [ "$typed" = 1 ] || fail "the typed command shows $typed times"
    [ "$answers" = 1 ] || fail "the shell's answer shows $answers times"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Base64 text of N random bytes' worth: nothing a terminal or Telnet changes.
make_text() {
    head -c "$2" /dev/urandom | base64 -w 76 >"$1.whole"
    head -c "$2" "$1.whole" >"$1"
}

# The host's output of FILE (from $HOST:OUTPUT_PORT) into the client's session log, compared
# by SHA-256; its milliseconds from the log's name given to the close shown in RUN_MS.
output_run() {
    local file=$1 limit=$2
    rm -f "$E2E_DIR/output.log" "$E2E_DIR/go"
    socat -u -t 100 SYSTEM:"while [ ! -e $E2E_DIR/go ]; do sleep 0.01; done; cat $file" \
        TCP-LISTEN:$OUTPUT_PORT,bind="$HOST",reuseaddr </dev/null >"$E2E_DIR/output-host.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until prints_any ss -Hltn "sport = :$OUTPUT_PORT"
    kill_tmux
    rm -f "$E2E_DIR/status"
    install_client "TermType=vt100" "RecordLog=yes"
    start_client "$HOST" $OUTPUT_PORT
    wait_screen " LogFile name  > " 20
    for _ in $(seq 12); do press BSpace; done
    type_line "output.log"
    local start
    start=$(now_ms)
    touch "$E2E_DIR/go"
    wait_screen " << Connection refused >>" "$limit"
    RUN_MS=$(($(now_ms) - start))
    expect_status 0
    [ "$(sha256sum <"$E2E_DIR/output.log")" = "$(sha256sum <"$file")" ] ||
        fail "the output arrived damaged ($(stat -c %s "$E2E_DIR/output.log") bytes logged)"
}

# FILE sent with $SEND to $HOST:SEND_PORT, which takes its length and closes; compared by
# SHA-256.
send_run() {
    local file=$1 limit=$2 bytes
    bytes=$(stat -c %s "$file")
    rm -f "$E2E_DIR/received.txt"
    socat -u TCP-LISTEN:$SEND_PORT,bind="$HOST",reuseaddr \
        SYSTEM:"head -c $bytes >$E2E_DIR/received.txt" </dev/null >"$E2E_DIR/send-host.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until prints_any ss -Hltn "sport = :$SEND_PORT"
    kill_tmux
    rm -f "$E2E_DIR/status"
    install_client "TermType=vt100" "*Commands" 's:$SEND'
    start_client "$HOST" $SEND_PORT
    wait_until prints_any ss -Htn state established "sport = :$SEND_PORT"
    press M-s
    wait_screen "File name"
    type_line "$file"
    wait_screen " << Connection refused >>" "$limit"
    expect_status 0
    [ "$(sha256sum <"$E2E_DIR/received.txt")" = "$(sha256sum <"$file")" ] ||
        fail "the file arrived damaged ($(stat -c %s "$E2E_DIR/received.txt") bytes)"
}

# The start-up ends with the message $1 and "Program halted", status 1, at once.
expect_halt() {
    expect_status 1 10
    [ "$(count_lines "$1")" = 1 ] || fail "no line '$1'"
    [ "$(count_lines "Program halted")" = 1 ] || fail "no 'Program halted'"
}

case $1 in
session)
    need_login_host
    start_bridge
    start_login_host "$FAR" make_session_home
    # Settings of the line's own that the client must put back.
    stty -F "$PTY" 9600 -crtscts
    before=$(stty -F "$PTY" -g)
    tcpdump -i sl0 -nn -U --immediate-mode -w "$E2E_DIR/wire.pcap" tcp </dev/null \
        >"$E2E_DIR/tcpdump.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until grep -q "listening on" "$E2E_DIR/tcpdump.log"
    install_client "Kanji=UTF-8" "*Commands" 'x:$EXIT'
    use_line "$PTY,115200" "${NET_CFG[@]}"
    start_client "$FAR"
    log_in mivo
    [ "$(stty -F "$PTY" speed)" = 115200 ] || fail "the line runs at $(stty -F "$PTY" speed) baud"
    expect_answer_once hello
    type_line "cat ja.txt"
    wait_screen "日本語の行です。"
    press M-x
    wait_screen " *** Session aborted by user ***"
    expect_status 0
    [ "$(stty -F "$PTY" -g)" = "$before" ] || fail "the line's settings were not put back"
    reset_seen() {
        tcpdump -nn -r "$E2E_DIR/wire.pcap" 2>/dev/null | grep -q "$OWN\.[0-9]* > $FAR\.23: Flags \[R"
    }
    wait_until reset_seen
    if tcpdump -nn -r "$E2E_DIR/wire.pcap" 2>/dev/null | grep -q "$OWN\.[0-9]* > $FAR\.23: Flags \[F"; then
        fail "the client closed instead of resetting"
    fi
    ;;
transfer)
    start_bridge
    make_text "$E2E_DIR/output.txt" 1048576
    make_text "$E2E_DIR/send.txt" 1048576
    sed -i 's/$/\r/' "$E2E_DIR/send.txt"  # CR LF: the file send passes it as it is
    use_line "$PTY" "${NET_CFG[@]}"
    output_run "$E2E_DIR/output.txt" 100
    echo "1 MiB of host output in $RUN_MS ms"
    send_run "$E2E_DIR/send.txt" 100
    ;;
noise)
    start_bridge --noise 7
    start_telnetd
    make_text "$E2E_DIR/output.txt" 1048576
    install_client "*Commands" 'x:$EXIT'
    use_line "$PTY" "${NET_CFG[@]}"
    start_client "$FAR"
    wait_prompt
    expect_answer_once hello
    # The mark is quoted apart on the command line, so only the shell's answer shows it whole.
    type_line 'cat output.txt; echo; echo END-OF-""OUTPUT'
    deadline=$((SECONDS + 100))
    until [ "$(count_lines "END-OF-OUTPUT")" -ge 1 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the output did not end"
        sleep 0.05
    done
    expect_answer_once "still here"
    [ "$(count_lines "END-OF-OUTPUT")" = 1 ] || fail "the end of the output shows twice"
    press M-x
    expect_status 0
    # The same output again into the session log, compared whole.
    output_run "$E2E_DIR/output.txt" 100
    counts=$(bridge_counts)
    echo "$counts"
    read -r _ _ noisebytes flipped_to flipped_from _ < <(echo "$counts" | sed 's/[^0-9]\+/ /g')
    [ "$noisebytes" -gt 0 ] && [ "$flipped_to" -gt 0 ] && [ "$flipped_from" -gt 0 ] ||
        fail "the bridge put no noise on the line: $counts"
    ;;
throughput)
    start_bridge --baud 115200
    bytes=262144
    make_text "$E2E_DIR/output.txt" "$bytes"
    use_line "$PTY,115200" "${NET_CFG[@]}"
    output_run "$E2E_DIR/output.txt" 100
    line_rate=11520  # bytes a second: ten bits a byte
    rate=$((bytes * 1000 / RUN_MS))
    echo "FIGURE host output at 115200 baud: $rate bytes/s, $((rate * 100 / line_rate))% of the line's $line_rate"
    ;;
bootp)
    start_bridge
    use_line "$PTY"
    install_client "TermType=vt100"
    start=$SECONDS
    start_client "$HOST"
    expect_status 3 10
    [ $((SECONDS - start)) -lt 5 ] || fail "BOOTP took $((SECONDS - start)) s to fail"
    [ "$(count_lines "WATTCP.CFG not found")" = 1 ] || fail "no 'WATTCP.CFG not found' line"
    [ "$(count_lines "Configuring through BOOTP")" = 1 ] || fail "no 'Configuring through BOOTP' line"
    [ "$(count_lines "BOOTP failed")" = 1 ] || fail "no 'BOOTP failed' line"
    ;;
failures)
    # A pty of socat's, no TUN: these fail before any packet.
    socat PTY,link="$E2E_DIR/tty",raw,echo=0 PIPE </dev/null >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    wait_until test -e "$E2E_DIR/tty"
    install_client "TermType=vt100"
    for row in "$E2E_DIR/no-such-line:ERROR # 0x02 accessing packet driver" \
        "/dev/null:ERROR # 0x03 accessing packet driver" \
        "$E2E_DIR/tty,12345:ERROR # 0x0D accessing packet driver" \
        "$E2E_DIR/tty,fast:NO PACKET DRIVER FOUND" \
        "$E2E_DIR/tty,9600,xonxoff:NO PACKET DRIVER FOUND" \
        ":NO PACKET DRIVER FOUND"; do
        kill_tmux
        use_line "${row%%:*}" "${NET_CFG[@]}"
        start_client "$HOST"
        expect_halt "${row#*:}"
    done
    # Another program holds the line (this shell, through a descriptor of its own).
    exec 5<"$E2E_DIR/tty"
    flock -n 5 || fail "the line cannot be locked"
    kill_tmux
    use_line "$E2E_DIR/tty" "${NET_CFG[@]}"
    start_client "$HOST"
    expect_halt "ERROR # 0x0A accessing packet driver"
    ;;
*) fail "unknown case $1" ;;
esac
echo "PASS mivo-pd over a serial line: $1"
