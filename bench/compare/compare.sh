#!/usr/bin/env bash
# Mivo against its peers in one markdown table: every row is measured side by side in this run
# and shown with the ratio of Mivo's figure to the peer's, its aim and whether it is met.
#   bench/compare/compare.sh [BUILD_DIR]    (default build/gcc; a Release build with bench/)
# It runs, in turn: bench_term (the interpreter's runs against libvterm with its screen, median
# of 5 repetitions); bench/flood for each build against Debian's telnet (time and peak memory,
# ROUNDS rounds, default 3; the ratio is the median round's); bench_session (idle CPU, start to
# connected, and key to host during a flood where the build has that benchmark); bench/file_send
# against busybox nc; bench/zmodem, both builds both ways with ZMODEM_MIB (default 64) of random
# bytes and of text against lrzsz behind telnet -8 and cat on the same path (ZMODEM_ROUNDS,
# default 5; the medians). About 6 minutes on a 2-core machine, more when it is loaded. Progress
# goes to stderr, the table to stdout; the status is 1 when a step failed (its row says so), 0
# otherwise, aims met or not.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/gcc}" && pwd)
for tool in jq tmux telnet busybox socat sz rz; do
    command -v "$tool" >/dev/null || { echo "compare: $tool is not installed" >&2; exit 1; }
done
# Where the build keeps its programs, unless the environment names them.
export MIVO_BIN=${MIVO_BIN:-$build/src/mivo-pctcp} MIVO_PD_BIN=${MIVO_PD_BIN:-$build/src/mivo-pd}
export DEMO_HOST=${DEMO_HOST:-$build/tools/demo-host/mivo-demo-host}
BENCH_TERM=${BENCH_TERM:-$build/bench/term/bench_term}
BENCH_SESSION=${BENCH_SESSION:-$build/bench/session/bench_session}
for program in "$MIVO_BIN" "$MIVO_PD_BIN" "$DEMO_HOST" "$BENCH_TERM" "$BENCH_SESSION"; do
    [ -x "$program" ] || { echo "compare: no $program: build $build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
rows=()
failed=0

# Runs step $1 (the rest: its command), its output kept in $work/$1.log; on failure shows the
# log's end and returns 1.
step() {
    local name=$1
    shift
    echo "compare: $name ..." >&2
    "$@" >"$work/$name.log" 2>&1 && return
    echo "compare: $name failed:" >&2
    tail -20 "$work/$name.log" >&2
    failed=1
    return 1
}

# Whether "$1 $2 $3" holds as numbers (e.g. 6.1 '>=' 6): yes or no.
meets() { awk -v v="$1" -v l="$3" "BEGIN { print (v $2 l) ? \"yes\" : \"no\" }"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }

number() { awk -v v="$1" -v d="${2:-1}" 'BEGIN { printf "%.*f", d, v }'; }

median() {
    sort -g | awk '{ v[NR] = $1 }
        END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A table row of the cells given; an empty cell shows as -.
row() {
    local cell line="|"
    for cell in "$@"; do
        [ -n "${cell// /}" ] || cell=" - "
        line+="$cell|"
    done
    rows+=("$line")
}

# --- The interpreter against libvterm ---

# The median rate of bench_term's row $1, in MB/s.
term_rate() {
    jq -r --arg n "$1" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median")
        | .bytes_per_second / 1e6' "$work/term.json"
}

interpreter_rows() {
    local label stream peer aim ours theirs r
    while read -r label stream peer aim; do
        ours=$(term_rate "runs/$stream")
        theirs=$(term_rate "vterm/$peer")
        if [ -z "$ours" ] || [ -z "$theirs" ]; then
            failed=1
            row " Interpreter vs libvterm, ${label//_/ } " " failed " "" "" " >= ${aim}x " ""
            continue
        fi
        r=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')
        row " Interpreter vs libvterm, ${label//_/ } (MB/s) " " $(number "$ours") " \
            " $(number "$theirs") " " $(ratio "$ours" "$theirs") " " >= ${aim}x " \
            " $(meets "$r" '>=' "$aim") "
    done <<'EOF'
ASCII ascii ascii 6
captured_programs fixtures fixtures 6
EUC euc euc 5
UTF-8_Japanese utf8 euc-as-utf8 4
escape-heavy escapes escapes 4
EOF
}

# The repetitions of all rows run in a shuffled order, so a change in the machine's load falls
# on Mivo's rows and libvterm's alike.
if step term "$BENCH_TERM" --benchmark_filter='^(runs|vterm)/' --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/term.json" --benchmark_out_format=json; then
    interpreter_rows
else
    row " Interpreter vs libvterm " " failed " "" "" "" ""
fi

# --- 64 MiB drawn in tmux, and peak memory, each build against telnet ---

# Rounds of bench/flood's log $1: mivo seconds, telnet seconds, ratio, mivo KiB, telnet KiB.
flood_rounds() {
    local number='([0-9.]+)'
    sed -E -n "s/^round [0-9]+: [^ ]+ $number s, telnet $number s, ratio $number; \
peak memory [^ ]+ $number KiB, telnet $number KiB.*/\\1 \\2 \\3 \\4 \\5/p" "$1"
}

# The time row shows the round of the median ratio (the lower middle one of an even count),
# the memory row the peak of all rounds.
flood_rows() {
    local client=$1 memory_aim=$2 log=$work/flood-$1.log
    local count mivo telnet r mivo_kib telnet_kib
    count=$(flood_rounds "$log" | wc -l)
    read -r mivo telnet r _ <<<"$(flood_rounds "$log" | sort -g -k3 |
        sed -n "$(((count + 1) / 2))p")"
    mivo_kib=$(flood_rounds "$log" | cut -d' ' -f4 | sort -n | tail -1)
    telnet_kib=$(flood_rounds "$log" | cut -d' ' -f5 | sort -n | tail -1)
    row " ${FLOOD_MIB:-64} MiB in an 80x25 tmux pane, $client vs telnet (s) " \
        " $(number "$mivo" 2) " " $(number "$telnet" 2) " " $(number "$r" 2)x " " <= 0.3x " \
        " $(meets "$r" '<=' 0.3) "
    local mib telnet_mib
    mib=$(awk -v k="$mivo_kib" 'BEGIN { print k / 1024 }')
    telnet_mib=$(awk -v k="$telnet_kib" 'BEGIN { print k / 1024 }')
    row " Peak memory in the flood, $client vs telnet (MiB) " " $(number "$mib") " \
        " $(number "$telnet_mib") " " $(ratio "$mib" "$telnet_mib") " " < $memory_aim MiB " \
        " $(meets "$mib" '<' "$memory_aim") "
}

rounds=${ROUNDS:-3}
for client in mivo-pctcp mivo-pd; do
    if [ "$client" = mivo-pctcp ]; then memory_aim=8; else memory_aim=16; fi
    if step "flood-$client" env E2E_CLIENT="$client" ROUNDS="$rounds" \
        bash "$root/bench/flood/flood_bench.sh" &&
        [ "$(flood_rounds "$work/flood-$client.log" | wc -l)" = "$rounds" ]; then
        flood_rows "$client" "$memory_aim"
    else
        failed=1
        row " ${FLOOD_MIB:-64} MiB in an 80x25 tmux pane, $client vs telnet " " failed " "" "" \
            " <= 0.3x " ""
        row " Peak memory in the flood, $client " " failed " "" "" " < $memory_aim MiB " ""
    fi
done

# --- bench_session: key to host during a flood, idle CPU, start to connected ---

builds=(mivo mivo_pd)
name_of() { [ "$1" = mivo ] && echo mivo-pctcp || echo mivo-pd; }
"$BENCH_SESSION" --benchmark_list_tests >"$work/session-tests.txt" 2>/dev/null
has_key_flood() { grep -q '^BM_KeyToHostDuringFlood/mivo/' "$work/session-tests.txt"; }
filter='^BM_(IdleSessionCpu|StartToConnected)/(mivo|mivo_pd|inetutils_telnet)/'
has_key_flood && filter+='|^BM_KeyToHostDuringFlood/(mivo|mivo_pd|inetutils_telnet)/'

# Field $2 (a jq expression on the run) of bench_session's run named $1/..., empty when that
# run failed or is missing.
session_field() {
    jq -r --arg p "$1/" "[.benchmarks[] | select((.name | startswith(\$p)) and
        (.error_occurred | not))][0] // empty | $2" "$work/session.json"
}
ms='.real_time * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]'

# One row of latencies (median / p90 / worst, in ms) during a flood.
latencies() {
    local run=$1
    local median p90 worst
    median=$(session_field "$run" '.median_us / 1e3')
    p90=$(session_field "$run" '.p90_us / 1e3')
    worst=$(session_field "$run" '.max_us / 1e3')
    [ -n "$worst" ] || return 1
    echo "$median $p90 $worst"
}

key_flood_rows() {
    local build mivo telnet
    if ! has_key_flood; then
        for build in "${builds[@]}"; do
            row " Key to host during a flood, $(name_of "$build") vs telnet (ms) " \
                " not measured " "" "" " p90 < 1, worst < 2 " ""
        done
        return
    fi
    telnet=$(latencies BM_KeyToHostDuringFlood/inetutils_telnet) || telnet=""
    local label
    for build in "${builds[@]}"; do
        label=" Key to host during a flood, $(name_of "$build") vs telnet:"
        label+=" median / p90 / worst (ms) "
        if ! mivo=$(latencies "BM_KeyToHostDuringFlood/$build"); then
            failed=1
            row "$label" " failed " "" "" " p90 < 1, worst < 2 " ""
            continue
        fi
        local m p w tm tp tw
        read -r m p w <<<"$mivo"
        read -r tm tp tw <<<"${telnet:-0 0 0}"
        local met=no
        [ "$(meets "$p" '<' 1)" = yes ] && [ "$(meets "$w" '<' 2)" = yes ] && met=yes
        row "$label" " $(number "$m" 2) / $(number "$p" 2) / $(number "$w" 2) " \
            " ${telnet:+$(number "$tm" 2) / $(number "$tp" 2) / $(number "$tw" 2)} " \
            " $(ratio "$m" "$tm") / $(ratio "$p" "$tp") / $(ratio "$w" "$tw") " \
            " p90 < 1, worst < 2 " " $met "
    done
}

# Rows of bench_session's BM_$1 for each build against telnet: the field $2 (a jq expression),
# the row's name $3 and unit $4, $5 digits; then per build the aim's comparison and limit (or
# "" "" for none).
session_rows() {
    local bench=$1 field=$2 label=$3 unit=$4 digits=$5
    shift 5
    local telnet mivo build op limit aim text
    telnet=$(session_field "BM_$bench/inetutils_telnet" "$field")
    for build in "${builds[@]}"; do
        op=$1 limit=$2
        shift 2
        aim=""
        [ -z "$op" ] || aim="$op $limit $unit"
        aim=${aim#== }  # an aim of equality shows as the value alone
        text=" $label, $(name_of "$build") vs telnet ($unit) "
        mivo=$(session_field "BM_$bench/$build" "$field")
        if [ -z "$mivo" ]; then
            failed=1
            row "$text" " failed " "" "" " $aim " ""
            continue
        fi
        row "$text" " $(number "$mivo" "$digits") " " ${telnet:+$(number "$telnet" "$digits")} " \
            " ${telnet:+$(ratio "$mivo" "$telnet")} " " $aim " \
            " ${op:+$(meets "$mivo" "$op" "$limit")} "
    done
}

if step session "$BENCH_SESSION" --benchmark_filter="$filter" \
    --benchmark_out="$work/session.json" --benchmark_out_format=json; then
    key_flood_rows
    session_rows IdleSessionCpu .cpu_ms_per_10s "Idle CPU in 10 s" ms 2 '==' 0 '<' 20
    session_rows StartToConnected "$ms" "Start to connected" ms 1 '' '' '' ''
else
    row " Key to host, idle CPU, start to connected " " failed " "" "" "" ""
fi

# --- The file send against busybox nc ---

# Rounds of bench/file_send's log: mivo seconds, nc seconds, ratio.
send_rounds() {
    local number='([0-9.]+)'
    sed -E -n "s/^round [0-9]+: mivo [^ ]+ $number s .*busybox nc $number s .*\
ratio $number\$/\\1 \\2 \\3/p" "$work/file-send.log"
}
sent() { send_rounds | cut -d' ' -f"$1" | median; }

if step file-send bash "$root/bench/file_send/file_send_bench.sh" &&
    [ -n "$(send_rounds)" ]; then
    row " File send of 16 MiB, mivo-pctcp vs busybox nc (s) " " $(number "$(sent 1)" 2) " \
        " $(number "$(sent 2)" 2) " " $(number "$(sent 3)" 2)x " "" ""
else
    failed=1
    row " File send of 16 MiB, mivo-pctcp vs busybox nc " " failed " "" "" "" ""
fi

# --- ZMODEM both ways against lrzsz behind telnet -8, and cat on the same path ---

# The times of bench/zmodem's rounds for way $1 ("random receive", ...) in field $2 (mivo-pctcp,
# mivo-pd, lrzsz or cat), one a line.
zmodem_times() {
    awk -v way="$1:" -v who="$2" '$1 == "round" && $3 " " $4 == way {
        for (i = 5; i < NF; i++) if ($i == who) print $(i + 1) }' "$work/zmodem.log"
}

# Per way and build, the median time against lrzsz's and cat's.
zmodem_rows() {
    local kind direction client mivo lrzsz cat_time label
    for kind in random text; do
        for direction in receive send; do
            lrzsz=$(zmodem_times "$kind $direction" lrzsz | median)
            cat_time=$(zmodem_times "$kind $direction" cat | median)
            for client in mivo-pctcp mivo-pd; do
                mivo=$(zmodem_times "$kind $direction" $client | median)
                label=" ZMODEM $direction, ${ZMODEM_MIB:-64} MiB $kind, $client"
                row "$label vs lrzsz behind telnet -8 (s) " " $(number "$mivo" 2) " \
                    " $(number "$lrzsz" 2) " " $(ratio "$mivo" "$lrzsz") " " <= 0.8x " \
                    " $(meets "$(awk -v a="$mivo" -v b="$lrzsz" 'BEGIN { print a / b }')" '<=' 0.8) "
                row "$label vs cat on the same path (s) " " $(number "$mivo" 2) " \
                    " $(number "$cat_time" 2) " " $(ratio "$mivo" "$cat_time") " " <= 1.25x " \
                    " $(meets "$(awk -v a="$mivo" -v b="$cat_time" 'BEGIN { print a / b }')" '<=' 1.25) "
            done
        done
    done
}

if step zmodem env ROUNDS="${ZMODEM_ROUNDS:-5}" SIZE_MIB="${ZMODEM_MIB:-64}" \
    bash "$root/bench/zmodem/zmodem_bench.sh" &&
    [ -n "$(zmodem_times "random receive" mivo-pctcp)" ]; then
    zmodem_rows
else
    failed=1
    row " ZMODEM both ways against lrzsz and cat " " failed " "" "" "" ""
fi

echo "| Measure | Mivo | Peer | Ratio | Aim | Met |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
exit "$failed"
