#!/usr/bin/env bash
# ZMODEM throughput both ways through inetutils-telnetd on port 23 (in a network namespace of
# the run's own): SIZE_MIB (default 64) of random bytes and of text (the repository's sources
# and documents over and over), received from the host's sz and sent to its rz, by Mivo (each
# build), by lrzsz behind Debian's telnet client (telnet -8), and, for the path alone, the same
# bytes with cat through telnet -8 on a raw tty. Every copy must equal the original. ROUNDS
# rounds (default 5), each measuring every way in turn; one line a way and round:
#   round N KIND DIRECTION: mivo-pctcp S s, mivo-pd S s, lrzsz S s, cat S s
# A receive's time runs from the command typed until the file is complete; a send's from the
# file's name given (Mivo) or sz started (lrzsz), the host's rz already waiting.
source "$(dirname "$0")/../../tests/e2e/e2e_lib.sh"
need tmux socat sz rz telnet cmp stty
[ "$E2E_IN_NETNS" = 1 ] || fail "the benchmark needs a network namespace of its own"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SIZE=$((${SIZE_MIB:-64} * 1024 * 1024))
ROUNDS=${ROUNDS:-5}
HOST=$E2E_DIR/host
mkdir -p "$HOST/in" "$E2E_DIR/mivo" "$E2E_DIR/rz" "$E2E_DIR/local"
head -c $SIZE /dev/urandom >"$HOST/random"
cat "$ROOT"/docs/*.md "$ROOT"/src/*/*.cpp "$ROOT"/src/*/*.h >"$E2E_DIR/sources"
for _ in $(seq $((SIZE / $(stat -c %s "$E2E_DIR/sources") + 1))); do cat "$E2E_DIR/sources"; done |
    head -c $SIZE >"$HOST/text" || true
[ "$(stat -c %s "$HOST/text")" = $SIZE ] || fail "no text file"
cp "$HOST/random" "$HOST/text" "$E2E_DIR/local/"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export PS1='host\$ ' PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd $(printf '%q' "$HOST")
exec sh -i
SHELL
chmod +x "$E2E_DIR/shell"
start_server socat TCP-LISTEN:23,bind=127.0.0.1,reuseaddr,fork \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
same() { cmp -s "$1" "$2" || fail "$3 moved other bytes"; }

# The program on the far side of telnet -8 (its stdin the host's output, its stdout what is
# typed to the host), given as a script; it writes its time to $E2E_DIR/seconds.
through_telnet() {
    printf '#!/bin/bash\nnow() { date +%%s.%%N; }\n%s\n' "$1" >"$E2E_DIR/side"
    chmod +x "$E2E_DIR/side"
    rm -f "$E2E_DIR/seconds"
    timeout 300 socat EXEC:"$E2E_DIR/side" EXEC:"telnet -8 -E 127.0.0.1 23" 2>/dev/null || true
    [ -s "$E2E_DIR/seconds" ] || fail "no time from: $1"
    cat "$E2E_DIR/seconds"
}
elapsed='awk -v a="$t0" -v b="$(now)" "BEGIN { printf \"%.3f\", b - a }" >'"$E2E_DIR/seconds"

lrzsz_seconds() {
    local name=$1 direction=$2
    if [ "$direction" = receive ]; then
        rm -f "$E2E_DIR/rz/$name"
        through_telnet "sleep 1; t0=\$(now); printf 'sz $name\\r'
cd $E2E_DIR/rz && rz -y -q; $elapsed"
        same "$E2E_DIR/rz/$name" "$HOST/$name" "rz"
    else
        rm -f "$HOST/in/$name"
        through_telnet "sleep 1; printf 'cd in; rz -y; exit\\r'; sleep 1
t0=\$(now); sz -q $E2E_DIR/local/$name; $elapsed; cat >/dev/null"
        same "$HOST/in/$name" "$E2E_DIR/local/$name" "sz"
    fi
}

cat_seconds() {
    local name=$1 direction=$2
    if [ "$direction" = receive ]; then
        through_telnet "sleep 1; t0=\$(now); printf 'stty raw -echo; cat $name; exit\\r'
cat >$E2E_DIR/cat.out; $elapsed"
        [ "$(stat -c %s "$E2E_DIR/cat.out")" -ge $SIZE ] || fail "cat moved too few bytes"
    else
        rm -f "$HOST/in/$name"
        through_telnet "sleep 1; printf 'stty raw -echo; head -c $SIZE >in/$name; exit\\r'
sleep 1; t0=\$(now); cat $E2E_DIR/local/$name; cat >/dev/null; $elapsed"
        same "$HOST/in/$name" "$E2E_DIR/local/$name" "cat"
    fi
}

# Waits until the prompt line shows $1.
wait_status() {
    local deadline=$((SECONDS + 300))
    until screen | tail -1 | grep -qF -- "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the prompt line never showed: $1"
        sleep 0.01
    done
}

mivo_seconds() {
    local name=$1 direction=$2 start
    if [ "$direction" = receive ]; then
        rm -f "$E2E_DIR/mivo/$name"*
        "${E2E_TMUX[@]}" send-keys -t mivo -l "sz $name"
        start=$(now)
        "${E2E_TMUX[@]}" send-keys -t mivo Enter
        wait_status "Received $name"
        since "$start"
        same "$E2E_DIR/mivo/$name" "$HOST/$name" "Mivo"
    else
        rm -f "$HOST/in/$name"
        type_line "cd in; rz -y; cd .."
        wait_status "File name"
        "${E2E_TMUX[@]}" send-keys -t mivo -l "local/$name"
        start=$(now)
        "${E2E_TMUX[@]}" send-keys -t mivo Enter
        wait_status "Sent $name"
        since "$start"
        same "$HOST/in/$name" "$E2E_DIR/local/$name" "Mivo"
    fi
}

ways=("random receive" "text receive" "random send" "text send")
declare -A times
echo "$((SIZE / 1048576)) MiB each way through inetutils-telnetd, $ROUNDS rounds"
for round in $(seq "$ROUNDS"); do
    for client in mivo-pctcp mivo-pd; do
        E2E_CLIENT=$client
        if [ $client = mivo-pd ]; then E2E_CLIENT_BIN=$MIVO_PD_BIN; else E2E_CLIENT_BIN=$MIVO_BIN; fi
        "${E2E_TMUX[@]}" kill-server 2>/dev/null || true
        install_client "TermType=vt100" "DownloadDir=$E2E_DIR/mivo" "ZmodemReceive=yes"
        if [ $client = mivo-pd ]; then start_client 10.0.2.2 23; else start_client 127.0.0.1 23; fi
        wait_screen 'host$'
        for way in "${ways[@]}"; do
            times[$client $way]=$(mivo_seconds $way)
        done
        type_line exit
    done
    for way in "${ways[@]}"; do
        echo "round $round $way: mivo-pctcp ${times[mivo-pctcp $way]} s," \
            "mivo-pd ${times[mivo-pd $way]} s, lrzsz $(lrzsz_seconds $way) s," \
            "cat $(cat_seconds $way) s"
    done
done
