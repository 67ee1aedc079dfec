#!/usr/bin/env bash
# The sample mivo.cfg's terminal types against Debian's inetutils-telnetd on port 23 (in the
# test's own network namespace), which asks for the terminal type until it gets one its
# terminfo knows. $1 is the host:
#   stock      without Mivo's entry: the session settles on the fallback, xterm
#   installed  with Mivo's entry in the system's terminfo, where telnetd (as root) looks: the
#              session settles on mivo-16color, and ls --color=auto colours a folder's name.
#              The entry goes into a copy of /etc/terminfo mounted over it in a mount
#              namespace of the server's own, so the machine's terminfo stays as it was.
source "$(dirname "$0")/e2e_lib.sh"
need tmux ss socat
[ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
if [ "$E2E_IN_NETNS" != 1 ]; then
    echo "SKIP: port 23 needs a network namespace of the test's own"
    exit $E2E_SKIP
fi
[ -d "${MIVO_TERMINFO:-}" ] || fail "MIVO_TERMINFO must be set"
if infocmp mivo-16color >/dev/null 2>&1; then
    echo "SKIP: this machine's own terminfo has mivo-16color"
    exit $E2E_SKIP
fi

case $1 in
stock)
    in_host=()
    expected_term=xterm
    ;;
installed)
    unshare -m true 2>/dev/null || { echo "SKIP: no mount namespace"; exit $E2E_SKIP; }
    mkdir -p "$E2E_DIR/terminfo/m"
    cp -a /etc/terminfo/. "$E2E_DIR/terminfo/"
    cp "$MIVO_TERMINFO/m/mivo-16color" "$E2E_DIR/terminfo/m/"
    in_host=(unshare -m --propagation private
             sh -c 'mount --bind "$0" /etc/terminfo && exec "$@"' "$E2E_DIR/terminfo")
    expected_term=mivo-16color
    ;;
*) fail "unknown host $1" ;;
esac

mkdir -p "$E2E_DIR/home/a-folder"
touch "$E2E_DIR/home/a-file"
cat >"$E2E_DIR/shell" <<SHELL
#!/bin/sh
export HOME=$(printf '%q' "$E2E_DIR/home") PS1='# ' PATH=/usr/sbin:/usr/bin:/sbin:/bin
unset LS_COLORS COLORTERM
cd "\$HOME"
exec /bin/sh -i
SHELL
chmod +x "$E2E_DIR/shell"
# telnetd looks each offered name up in the system's terminfo (as root, ncurses reads no
# TERMINFO or TERMINFO_DIRS).
"${in_host[@]}" socat TCP-LISTEN:23,bind=127.0.0.1,reuseaddr \
    EXEC:"/usr/sbin/telnetd -E $E2E_DIR/shell",nofork 2>"$E2E_DIR/socat.err" &
E2E_PIDS+=($!)
deadline=$((SECONDS + 5))
until listening 23; do
    [ "$SECONDS" -lt "$deadline" ] || fail "telnetd did not start: $(cat "$E2E_DIR/socat.err")"
    sleep 0.02
done

install_client
cp "$(dirname "$0")/../../config/mivo.cfg" "$E2E_DIR/mivo.cfg"
grep -qx 'TermType=mivo-16color,xterm' "$E2E_DIR/mivo.cfg" ||
    fail "the sample's TermType line: $(grep TermType= "$E2E_DIR/mivo.cfg")"
start_client 127.0.0.1
wait_shell_prompt "#"
type_line 'echo "T=$TERM."'
wait_screen "T=$expected_term."
wait_shell_prompt "#"
if [ "$1" = installed ]; then
    type_line 'ls --color=auto -d a-folder a-file'
    wait_screen "a-folder"
    wait_shell_prompt "#"
    # The outer pane's cells with their renditions: the folder's name in a colour.
    listing=$("${E2E_TMUX[@]}" capture-pane -p -e -t mivo | grep -F 'a-folder' | grep -vF 'ls ')
    case $listing in
    *$'\e['*a-folder*) ;;
    *) fail "no colour before the folder's name: $(printf '%q' "$listing")" ;;
    esac
fi
type_line exit
wait_screen " << Connection refused >>"
expect_status 0
echo "PASS the session settled on $expected_term ($1)"
