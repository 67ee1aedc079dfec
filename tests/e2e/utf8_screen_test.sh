#!/usr/bin/env bash
# The whole JIS X 0208 table and a Japanese man page, sent once in Shift-JIS to a client set
# to SJIS and once in UTF-8 to a client set to UTF-8 for a host that counts the ambiguous
# characters (Greek, Cyrillic, box drawing, symbols) two columns wide: every page of the screen
# is the same.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss iconv od awk
manpage=/usr/share/man/ja/man1/chsh.1.gz
[ -r "$manpage" ] || { echo "SKIP: no Japanese man page $manpage"; exit $E2E_SKIP; }

# The table in EUC-JP, the 6879 characters JIS X 0208 assigns, one JIS row a line (rows 9 to
# 15 empty), in pages of seven rows; then the man page's first lines as the last page.
LC_ALL=C awk 'BEGIN {
    n = split("2121-217E 2221-222E 223A-2241 224A-2250 225C-226A 2272-2279 227E-227E " \
              "2330-2339 2341-235A 2361-237A 2421-2473 2521-2576 2621-2638 2641-2658 " \
              "2721-2741 2751-2771 2821-2840 3021-4F53 5021-7426", ranges, " ")
    for (r = 33; r <= 116; r++) {
        for (c = 33; c <= 126; c++) {
            code = r * 256 + c
            for (i = 1; i <= n; i++) {
                if (code >= strtonum_(substr(ranges[i], 1, 4)) && code <= strtonum_(substr(ranges[i], 6, 4)) && c >= 33 && c <= 126) {
                    printf "%c%c", r + 128, c + 128
                    break
                }
            }
        }
        printf "\n"
    }
}
function strtonum_(hex,   v, k) {
    v = 0
    for (k = 1; k <= length(hex); k++) v = v * 16 + index("0123456789ABCDEF", substr(hex, k, 1)) - 1
    return v
}' | iconv -f EUC-JP -t UTF-8 >"$E2E_DIR/table.utf8" || fail "table not made"
[ "$(wc -l <"$E2E_DIR/table.utf8")" = 84 ] || fail "table not made"
[ "$(tr -d '\n' <"$E2E_DIR/table.utf8" | LC_ALL=C.UTF-8 wc -m)" = 6879 ] || fail "table incomplete"
split -l 7 -d -a 2 "$E2E_DIR/table.utf8" "$E2E_DIR/page."
zcat "$manpage" | head -n 14 >"$E2E_DIR/page.99"
pages=("$E2E_DIR"/page.*)

# The demo host's script: each page on a cleared screen, ended by a marker line, sent once the
# client has typed the page's number.
make_script() {
    local code=$1 n=0 page bytes
    {
        for page in "${pages[@]}"; do
            if [ "$code" = sjis ]; then
                iconv -f UTF-8 -t CP932 "$page" >"$E2E_DIR/bytes" || fail "$page has no Shift-JIS form"
            else
                cp "$page" "$E2E_DIR/bytes"
            fi
            bytes=$(sed 's/$/\r/' "$E2E_DIR/bytes" | od -An -v -tx1 | tr -d ' \n' | sed 's/../\\x&/g')
            echo "expect $n"
            echo "send \\e[H\\e[2J$bytes"
            echo "send END OF PAGE $n\\r"
            n=$((n + 1))
        done
        echo "close"
    } >"$E2E_DIR/script.$code"
}

# Runs one session and keeps every page of its screen in screens.$code.
run_session() {
    local code=$1 n
    make_script "$code"
    rm -f "$E2E_DIR/port"
    start_demo_host --kanji "$code" --script "$E2E_DIR/script.$code"
    shift
    install_client "$@"
    rm -f "$E2E_DIR/status"
    start_client 127.0.0.1 "$DEMO_PORT"
    : >"$E2E_DIR/screens.$code"
    for n in $(seq 0 $((${#pages[@]} - 1))); do
        "${E2E_TMUX[@]}" send-keys -t mivo -l -- "$n"
        wait_screen "END OF PAGE $n" 20
        screen | sed "s/END OF PAGE $n$n*/END OF PAGE $n/" >>"$E2E_DIR/screens.$code"
    done
    expect_status 0 20
    expect_demo_host_success
    "${E2E_TMUX[@]}" kill-session -t mivo
}

run_session sjis Kanji=SJIS
run_session utf8 Kanji=UTF8 AmbiguousWide=yes
grep -qF "亜唖娃阿" "$E2E_DIR/screens.sjis" || fail "the table's first kanji are not shown"
grep -qF "熙" "$E2E_DIR/screens.sjis" || fail "the table's last kanji is not shown"
diff "$E2E_DIR/screens.sjis" "$E2E_DIR/screens.utf8" >&2 || fail "the UTF-8 screens differ"
echo "PASS UTF-8 and Shift-JIS show the same screens (${#pages[@]} pages)"
