#!/usr/bin/env bash
# Soak run of the live monitor (not part of the tests): vorlund-linesim plays
# the sample recording in a loop at 100 times its speed, `vorlund-trace
# --capi --layer2` watches it through libcapi20, and the monitor's resident
# memory and open descriptors are printed at the start, every few minutes
# and at the end. Neither may grow.
#
# Usage: bench/soak_live.sh [MINUTES [BUILD_DIR]]   (default: 30, build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
build=${2:-$top/build}
tools=$build/tools
for program in vorlund-linesim vorlund-trace; do
    if [ ! -x "$tools/$program" ]; then
        echo "soak: $tools/$program is missing; build first (scripts/build.sh)" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlund-soak.XXXXXX")
mkdir -p "$work/home" "$work/out" "$work/machine"
export VORLUND_PLATFORM_ROOT=$work/machine
# The receive thread at normal priority, as on a shared machine.
mkdir -p "$work/machine/windows"
printf '[COMMON]\r\nPriority=Normal\r\n' >"$work/machine/windows/BRENNICK.INI"

sim_pid=
monitor_pid=
cleanup() {
    for pid in $monitor_pid $sim_pid; do
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
}
trap cleanup EXIT

"$tools/vorlund-linesim" --port 0 --speed 0.01 --loop --applid-base 900 \
    --trace "$top/data/samples/TRACE.TXT" >"$work/linesim.out" 2>"$work/linesim.err" &
sim_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/linesim.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "soak: vorlund-linesim did not start" >&2; exit 1; }
printf 'REMOTE fritzbox 127.0.0.1 %s\nTRACELEVEL 0\n' "$port" >"$work/home/.capi20rc"

HOME=$work/home "$tools/vorlund-trace" --capi --layer2 --frame-count -o "$work/out" \
    >"$work/events.txt" 2>"$work/monitor.err" &
monitor_pid=$!

sample() {
    local rss fds
    rss=$(awk '/^VmRSS:/ {print $2 " " $3}' "/proc/$monitor_pid/status")
    fds=$(find "/proc/$monitor_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
    printf '%s  minute %3s  resident %s  descriptors %s  events %s\n' "$(date +%T)" "$1" \
        "$rss" "$fds" "$(wc -l <"$work/events.txt")"
}

sleep 10
sample 0
for ((minute = 1; minute <= minutes; minute++)); do
    sleep 60
    kill -0 "$monitor_pid" 2>/dev/null || { echo "soak: the monitor ended early" >&2; cat "$work/monitor.err" >&2; exit 1; }
    if ((minute % 5 == 0 || minute == minutes)); then
        sample "$minute"
    fi
done
lost=$(grep -c 'Verbindung zur CAPI verloren' "$work/events.txt" || true)
kill -TERM "$monitor_pid"
status=0
wait "$monitor_pid" || status=$?
monitor_pid=
echo "monitor exit status $status; lost-connection reports $lost; $(cat "$work/monitor.err")"
echo "work directory: $work"
