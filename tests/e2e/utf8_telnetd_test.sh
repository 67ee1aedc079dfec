#!/usr/bin/env bash
# Debian's inetutils-telnetd on port 23 with a UTF-8 shell behind it, the client set to
# Kanji=UTF-8: `ls` of a folder with Japanese file names shows them, and typed Japanese (a
# character Shift-JIS lacks, and the symbols code page 932 writes as other characters) reaches
# the shell as its UTF-8 bytes, read back with od. The
# server keeps only 7 bits of typed bytes while BINARY is not agreed (the pty's ISTRIP), so
# the shell first turns that off with stty -istrip; before it, the bytes arrive stripped.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat od
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
if [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi

mkdir "$E2E_DIR/files"
touch "$E2E_DIR/files/日本語.txt" "$E2E_DIR/files/ファイル名" "$E2E_DIR/files/漢字かな"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export LANG=C.UTF-8 PS1='# '
cd $(printf '%q' "$E2E_DIR/files")
exec /bin/sh -i
SHELL
chmod +x "$E2E_DIR/shell"
socat TCP-LISTEN:23,bind=127.0.0.1,reuseaddr EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork \
    2>"$E2E_DIR/socat.err" &
E2E_PIDS+=($!)
deadline=$((SECONDS + 5))
until listening 23; do
    [ "$SECONDS" -lt "$deadline" ] || fail "telnetd did not start: $(cat "$E2E_DIR/socat.err")"
    sleep 0.02
done

install_client "Kanji=UTF-8"
start_client 127.0.0.1
deadline=$((SECONDS + 10))
until [ "$(count_lines "#")" -ge 1 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no shell prompt"
    sleep 0.02
done
type_line 'ls -1'
wait_screen "日本語.txt"
wait_screen "ファイル名"
wait_screen "漢字かな"

# What the shell reads of a typed line, as hex on one line behind a label; the label is
# quoted apart on the command line, so that only the answer shows it whole.
typed_bytes() {
    type_line "echo $1 | od -An -tx1 | tr -d ' ' | sed 's/^/$2''=/'"
    local deadline=$((SECONDS + 10))
    until screen | grep -q "^$2="; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no answer $2"
        sleep 0.02
    done
    screen | sed -n "s/^$2=//p" | tr -d ' '
}
stripped=$(typed_bytes あ STRIPPED)  # E3 81 82 with the top bits gone: c, Ctrl+A, Ctrl+B
[ "$stripped" = 6301020a ] || fail "with ISTRIP the shell read $stripped"
type_line 'stty -istrip'
# Keys typed before the shell has run stty would still be stripped: wait for its next prompt.
wait_screen "# stty -istrip"
deadline=$((SECONDS + 10))
until [ "$(count_lines "#")" -ge 1 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no prompt after stty"
    sleep 0.02
done
whole=$(typed_bytes 日本語😀 WHOLE)
[ "$whole" = e697a5e69cace8aa9ef09f98800a ] || fail "the shell read $whole"
# The JIS symbols whose code page 932 forms stand for other characters arrive as typed.
symbols=$(typed_bytes '¥‾〜‖' SYMBOLS)
[ "$symbols" = c2a5e280bee3809ce280960a ] || fail "the shell read the symbols as $symbols"
signs=$(typed_bytes '−¢£¬' SIGNS)
[ "$signs" = e28892c2a2c2a3c2ac0a ] || fail "the shell read the signs as $signs"
type_line exit
wait_screen " << Connection refused >>"
expect_status 0
echo "PASS typed UTF-8 reaches inetutils-telnetd whole once ISTRIP is off, symbols as typed; ls shows Japanese names"
