#!/usr/bin/env bash
# Installs what building and running the client needs (scripts/install-deps.sh client), builds
# the client alone, without the tests (Release, build/release), and runs it in this terminal:
# against our demo host on 127.0.0.1 when no arguments are given, else against the host (and
# port) given, as in `scripts/run-demo.sh HOST [PORT]`. The demo host is stopped when the
# session ends. MIVO_BUILD picks the program: pctcp (the default, mivo-pctcp over this
# machine's sockets) or pd (mivo-pd over its own stack and the embedded network, which reaches
# this machine's 127.0.0.1 as 10.0.2.2). MIVO_SKIP_DEPS=1 skips the package install;
# MIVO_DEMO_KANJI (utf8, sjis, jis or euc, default utf8 as in the sample mivo.cfg) picks the
# demo host's Kanji code, which should match Kanji= in build/release/src/mivo.cfg.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${MIVO_SKIP_DEPS:-}" = 1 ] || scripts/install-deps.sh client
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_TESTS=OFF >/dev/null
case ${MIVO_BUILD:-pctcp} in
pctcp) program=mivo-pctcp demo_address=127.0.0.1 ;;
pd) program=mivo-pd demo_address=10.0.2.2 ;;
*) echo "run-demo: MIVO_BUILD is pctcp or pd" >&2; exit 1 ;;
esac
cmake --build build/release --target "$program" mivo-demo-host mivo_terminfo
# The mivo terminal description (docs/manual.md, "Terminal type"), for hosts on this machine.
export TERMINFO_DIRS="$PWD/build/release/share/terminfo:${TERMINFO_DIRS:-}"

client=build/release/src/$program
if [ $# -gt 0 ]; then
    exec "$client" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-demo.XXXXXX")
demo_pid=
stop_demo_host() {
    [ -z "$demo_pid" ] || kill "$demo_pid" 2>/dev/null || true
    [ -z "$demo_pid" ] || wait "$demo_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_demo_host EXIT

build/release/tools/demo-host/mivo-demo-host --port 0 --port-file "$work/port" \
    --kanji "${MIVO_DEMO_KANJI:-utf8}" --timeout 1800 >/dev/null 2>"$work/demo-host.err" &
demo_pid=$!
for _ in $(seq 250); do
    [ -s "$work/port" ] && break
    kill -0 "$demo_pid" 2>/dev/null || { cat "$work/demo-host.err" >&2; exit 1; }
    sleep 0.02
done
[ -s "$work/port" ] || { echo "run-demo: the demo host did not start" >&2; exit 1; }

status=0
"$client" "$demo_address" "$(cat "$work/port")" || status=$?
exit "$status"
