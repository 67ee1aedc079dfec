#!/usr/bin/env bash
# A session with the demo host in the Kanji code $1 (sjis, jis, euc or utf8): the greeting shows its
# Japanese text, the terminal type goes out in capitals, typed text is echoed once (by the
# host, not locally as well), an interrupt signal does not end the session, and the host's
# close ends the run with status 0.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss
kanji=$1
declare -A setting=([sjis]=SJIS [jis]=JIS [euc]=EUC [utf8]=UTF-8)

cat >"$E2E_DIR/script" <<'SCRIPT'
wait-ttype
greet
expect hello\r
send \r\nThe host closes now.\r\n
close
SCRIPT
if [ "$E2E_IN_NETNS" = 1 ]; then port=(--port 23); else port=(); fi
"$DEMO_HOST" "${port[@]}" --port-file "$E2E_DIR/port" --timeout 20 --kanji "$kanji" \
    --script "$E2E_DIR/script" --record "$E2E_DIR/record" >/dev/null 2>"$E2E_DIR/demo-host.err" &
E2E_PIDS+=($!)
DEMO_HOST_PID=$!
deadline=$((SECONDS + 5))
until [ -s "$E2E_DIR/port" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "demo host did not start"
    sleep 0.02
done

install_client "TermType=vt100" "Kanji=${setting[$kanji]}"
start_client 127.0.0.1 "$(cat "$E2E_DIR/port")"
wait_screen "日本語の表示テストです。"
wait_screen "記号：「」『』【】〒"  # the symbols after it are of ambiguous width on the host
wait_screen "Kanji code of this session"
kill -INT "$(client_pid)"  # ignored once the session runs
type_line hello
wait_screen " << Connection refused >>"
expect_status 0
[ "$(count_lines hello)" = 1 ] || fail "typed hello shown $(count_lines hello) times"
wait_screen "The host closes now."
expect_demo_host_success
[ "$(cat "$E2E_DIR/record.ttype")" = VT100 ] || fail "terminal type $(cat "$E2E_DIR/record.ttype")"
if [ "$E2E_IN_NETNS" = 1 ]; then
    # On port 23 the client opens: WILL TERMINAL-TYPE, DO 20, WONT ECHO, DO ECHO.
    opening=$(head -c 12 "$E2E_DIR/record" | od -An -tx1 | tr -d ' \n')
    [ "$opening" = fffb18fffd14fffc01fffd01 ] || fail "opening exchange $opening"
fi
echo "PASS demo host ($kanji)"
