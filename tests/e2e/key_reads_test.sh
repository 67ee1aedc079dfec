#!/usr/bin/env bash
# A function key reaches the host in one piece: F10 pressed 10 times (as tmux sends it, in one
# write) arrives as ESC [ 2 1 ~ in one read of the host's each time. A host's curses program
# reads an ESC without the rest of its sequence in its escape time (htop: 25 ms) as the Esc key.
# $1 is the client: mivo-pctcp, or mivo-pd over its embedded network.
E2E_CLIENT=$1
source "$(dirname "$0")/e2e_lib.sh"
need tmux
[ -x "${READ_RECORDER:-}" ] || fail "READ_RECORDER must be set"

PRESSES=10
F10=1b5b32317e

"$READ_RECORDER" "$E2E_DIR/port" "$E2E_DIR/reads" 2>"$E2E_DIR/recorder.err" &
E2E_PIDS+=($!)
wait_file "$E2E_DIR/port" "the recorder did not start: $(cat "$E2E_DIR/recorder.err")"
install_client "KeyMap=VT220"
start_client 127.0.0.1 "$(cat "$E2E_DIR/port")"
wait_screen "recorder ready"

# The hex digits the host has read so far.
read_digits() { cut -d' ' -f2 "$E2E_DIR/reads" | tr -d '\n' | wc -c; }

for press in $(seq "$PRESSES"); do
    press F10
    deadline=$((SECONDS + 10))
    until [ "$(read_digits)" -ge $((press * ${#F10})) ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "press $press of F10 did not reach the host"
        sleep 0.01
    done
done

# Every read, with the milliseconds since the read before it.
awk '{ gap = NR > 1 ? ($1 - last) / 1000 : 0; printf "read %2d: +%.1f ms %s\n", NR, gap, $2 }
    { last = $1 }' "$E2E_DIR/reads"
whole=$(cut -d' ' -f2 "$E2E_DIR/reads" | grep -cx "$F10" || true)
[ "$whole" = "$PRESSES" ] && [ "$(wc -l <"$E2E_DIR/reads")" = "$PRESSES" ] ||
    fail "F10 arrived whole in $whole of $PRESSES presses ($(wc -l <"$E2E_DIR/reads") reads)"
echo "PASS $E2E_CLIENT: F10 reached the host in one read $PRESSES times out of $PRESSES"
