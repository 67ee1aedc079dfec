#!/usr/bin/env bash
# A host's full-screen program on the alternate screen, and control strings ended by ST, in a
# tmux pane: the shell's screen comes back as it was and the pane's scrollback gets nothing of
# the alternate screen; OSC 8 links show all their text; an OSC 2 title reaches the pane only
# with SetTitle=yes, and is taken back at exit. Argument: yes or no (the SetTitle setting).
source "$(dirname "$0")/e2e_lib.sh"
need tmux
set_title=${1:?SetTitle value}
title="mivo e2e title"

cat >"$E2E_DIR/script" <<SCRIPT
greet
send normal one\r\nnormal two\r\n
send A \e]8;;http://x/\e\\\\link\e]8;;\e\\\\ after\r\n
send \e]2;$title\e\\\\
send \e[24;1H\r\n\r\n\r\nREADY\r\n
expect 1
send \e[?1049h\e[Halternate text\e[24;1H
send \r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n
send ALT SHOWN
expect 2
send \e[?1049lBACK
expect 3
close
SCRIPT

history_size() { "${E2E_TMUX[@]}" display -p -t mivo '#{history_size}'; }
pane_title() { "${E2E_TMUX[@]}" display -p -t mivo '#{pane_title}'; }

start_demo_host --script "$E2E_DIR/script"
install_client "TermType=mivo" "SetTitle=$set_title"
start_client 127.0.0.1 "$DEMO_PORT"
wait_screen READY
screen | grep -qxF "A link after" || fail "the OSC 8 line is not whole"
if [ "$set_title" = yes ]; then
    deadline=$((SECONDS + 10))
    until [ "$(pane_title)" = "$title" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "pane title $(pane_title), expected $title"
        sleep 0.02
    done
else
    [ "$(pane_title)" != "$title" ] || fail "the host set the title without SetTitle"
fi
before=$(screen)
history=$(history_size)

"${E2E_TMUX[@]}" send-keys -t mivo -l 1
wait_screen "ALT SHOWN"
expect_screen_lacks "normal one"
[ "$(history_size)" = "$history" ] || fail "the alternate screen reached the scrollback"

"${E2E_TMUX[@]}" send-keys -t mivo -l 2
wait_screen BACK
expect_screen_lacks "alternate text"
# The screen before the alternate one, with the 1 the host echoed there and BACK after it,
# where the cursor was.
expected=$(text_lines "$before")$'\n'1BACK
[ "$(text_lines "$(screen)")" = "$expected" ] ||
    fail "the normal screen did not come back as it was: $(diff <(echo "$expected") <(text_lines "$(screen)"))"
[ "$(history_size)" = "$history" ] || fail "the scrollback changed"

"${E2E_TMUX[@]}" send-keys -t mivo -l 3
expect_status 0 20
expect_demo_host_success
[ "$(pane_title)" != "$title" ] || fail "the host's title stayed after the exit"
echo PASS
