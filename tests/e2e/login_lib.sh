# A Debian host with a real login for the end-to-end tests: inetutils-telnetd on port 23 of an
# address given, a user of the test's own with a password, and the login typed in a tmux pane.
# Source it after e2e_lib.sh; the test runs in its own network namespace.
USER_NAME=mivotest
USER_PASSWORD=mivo-pw
HOST_NAME=mivo-host
PROMPT="$USER_NAME@$HOST_NAME:~\$"

# Skips the test unless the host can be made here.
need_login_host() {
    need socat perl unshare
    [ -x /usr/sbin/telnetd ] || { echo "SKIP: inetutils-telnetd not installed"; exit $E2E_SKIP; }
    [ "$E2E_IN_NETNS" = 1 ] || { echo "SKIP: port 23 needs a network namespace of the test's own"; exit $E2E_SKIP; }
    unshare -m -p -f -u --mount-proc true 2>/dev/null || { echo "SKIP: no mount, PID or UTS namespace"; exit $E2E_SKIP; }
}

# The user's home as useradd -m makes it, in the UTF-8 locale.
make_login_home() {
    cp -a /etc/skel "$1"
    echo 'export LANG=C.UTF-8' >>"$1/.profile"
}

# The host's user and server: copies of the account files with the user added, bound over the
# system's in a mount namespace of the server's own; a PID namespace, so that the sessions'
# processes are all a process lister shows; a host name of its own. Each connection
# (session.sh) gets a home of its own, a copy of the same one, and its own /tmp: two sessions
# share no file, swap file or server. $1: the address to listen on; $2: the command that makes
# the home in the folder it is given (make_login_home unless given).
start_login_host() {
    local host=$E2E_DIR/host uid=4242
    chmod 755 "$E2E_DIR"
    mkdir -p "$host/homes/$USER_NAME"
    cp /etc/passwd /etc/shadow /etc/group "$host/"
    echo "$USER_NAME:x:$uid:$uid:Mivo test:/home/$USER_NAME:/bin/bash" >>"$host/passwd"
    echo "$USER_NAME:$(perl -e 'print crypt($ARGV[0], "\$6\$mivotest\$")' "$USER_PASSWORD"):19000:0:99999:7:::" >>"$host/shadow"
    echo "$USER_NAME:x:$uid:" >>"$host/group"
    : >"$host/utmp"; : >"$host/wtmp"; : >"$host/lastlog"; : >"$host/btmp"
    "${2:-make_login_home}" "$host/homes/template"
    chown -R "$uid:$uid" "$host/homes/template"
    cat >"$host/session.sh" <<SESSION
#!/bin/sh
n=1
until mkdir "/home/session\$n" 2>/dev/null; do n=\$((n + 1)); done
cp -a /home/template/. "/home/session\$n/"
chown $uid:$uid "/home/session\$n"
exec unshare -m --propagation private sh -ec '
    mount --bind "\$0" /home/$USER_NAME
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    [ ! -d /run/screen ] || mount -t tmpfs -o mode=1777,gid=$(getent group utmp | cut -d: -f3) tmpfs /run/screen
    exec /usr/sbin/telnetd' "/home/session\$n"
SESSION
    chmod 755 "$host/session.sh"
    unshare -m -p -f -u --mount-proc --propagation private --kill-child sh -ec '
        host=$1
        hostname "$3"
        for f in passwd shadow group; do mount --bind "$host/$f" "/etc/$f"; done
        mount --bind "$host/utmp" /run/utmp
        for f in wtmp lastlog btmp; do mount --bind "$host/$f" "/var/log/$f"; done
        mount --bind "$host/homes" /home
        exec socat TCP-LISTEN:23,bind="$2",reuseaddr,fork EXEC:"$host/session.sh",nofork
    ' sh "$host" "$1" "$HOST_NAME" >"$E2E_DIR/server.log" 2>&1 &
    local unshare=$! deadline=$((SECONDS + 5))
    E2E_PIDS+=($!)
    until ss -Hltn "src $1:23" sport = :23 | grep -q .; do
        [ "$SECONDS" -lt "$deadline" ] || fail "telnetd did not start: $(cat "$E2E_DIR/server.log")"
        sleep 0.05
    done
    # unshare waits for its child ignoring TERM: the server's end (its PID 1) ends the rest.
    E2E_PIDS+=("$(pgrep -P "$unshare")")
}

pane_text() { "${E2E_TMUX[@]}" capture-pane -p -t "$1" 2>/dev/null; }

# Waits up to $3 seconds (default 20) until the pane $1 shows the text $2.
wait_pane() {
    local deadline=$((SECONDS + ${3:-20}))
    until pane_text "$1" | grep -qF -- "$2"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1 never showed: $2 ($(pane_text "$1"))"
        sleep 0.05
    done
}

# The user's name and password typed at the host's prompts in the pane $1, up to the shell's
# prompt.
log_in() {
    wait_pane "$1" "$HOST_NAME login:" 30
    "${E2E_TMUX[@]}" send-keys -t "$1" -l "$USER_NAME"
    "${E2E_TMUX[@]}" send-keys -t "$1" Enter
    wait_pane "$1" "Password:"
    "${E2E_TMUX[@]}" send-keys -t "$1" -l "$USER_PASSWORD"
    "${E2E_TMUX[@]}" send-keys -t "$1" Enter
    wait_pane "$1" "$PROMPT"
}
