#!/usr/bin/env bash
# Characters code page 932 lacks, from a shell in LANG=C.UTF-8 behind inetutils-telnetd on port
# 23, side by side with Debian's telnet in a UTF-8 tmux pane of the host's 80 x 24: an emoji
# (U+1F642) and a CJK Extension B kanji over two columns, e with U+0301, a kana with its voiced
# mark, two marks on one letter, and an emoji that does not fit the end of a row give the same
# rows in both panes (tmux's capture shows each character with its marks). $1 is the build.
E2E_CLIENT=${1:-mivo-pctcp}
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat telnet
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
if [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi

# Typed text reaches the shell in 7 bits (the server's ISTRIP): the characters come from a file.
{
    printf 'smile \360\237\231\202|\n'
    printf 'acute e\314\201|\n'
    printf 'ext-b \360\240\200\200|\n'
    printf 'kana \343\201\213\343\202\231|\n'
    printf 'marks e\314\243\314\201|\n'
    printf '%s\360\237\231\202|\n' "$(printf 'x%.0s' $(seq 79))"
    printf 'END\n'
} >"$E2E_DIR/wide.txt"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export LANG=C.UTF-8 PS1='# '
cd $(printf '%q' "$E2E_DIR")
stty rows 24 cols 80
exec /bin/sh -i
SHELL
chmod +x "$E2E_DIR/shell"
start_server socat TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr,fork \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork

# The host's 24 rows in a pane: the client's top 24 (its bottom row is its own prompt line).
rows_of() { "${E2E_TMUX[@]}" capture-pane -p -t "$1" | head -n 24 | sed 's/[[:space:]]*$//'; }
wait_for() {
    local deadline=$((SECONDS + 10))
    until rows_of "$1" | grep -qx -- "$2"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1 never showed a row: $2"
        sleep 0.02
    done
}
show_file() {
    wait_for "$1" '#'
    "${E2E_TMUX[@]}" send-keys -t "$1" -l -- 'clear; cat wide.txt'
    "${E2E_TMUX[@]}" send-keys -t "$1" Enter
    wait_for "$1" END
    wait_for "$1" '#'
    rows_of "$1" >"$E2E_DIR/$1.rows"
}

install_client "Kanji=UTF8" "TermType=vt220"
if [ "$E2E_CLIENT" = mivo-pd ]; then
    start_client 10.0.2.2 "$SERVER_PORT"
else
    start_client 127.0.0.1 "$SERVER_PORT"
fi
show_file mivo

"${E2E_TMUX[@]}" new-session -d -s telnet -x 80 -y 24 "LANG=C.UTF-8 telnet 127.0.0.1; exec sleep 600"
show_file telnet

diff "$E2E_DIR/telnet.rows" "$E2E_DIR/mivo.rows" >&2 || fail "the rows differ from telnet's"
grep -qxF "smile 🙂|" "$E2E_DIR/mivo.rows" || fail "the emoji is not shown as itself"
grep -qx "acute e$(printf '\314\201')|" "$E2E_DIR/mivo.rows" || fail "the accent is not shown"
"${E2E_TMUX[@]}" send-keys -t mivo -l -- exit
"${E2E_TMUX[@]}" send-keys -t mivo Enter
expect_status 0
echo "PASS $E2E_CLIENT: wide characters and combining marks show as with telnet"
