#!/usr/bin/env bash
# Builds Vorlund and runs its main job: the monitor watches a line live
# through libcapi20. vorlund-linesim stands in for the ISDN adapter (a remote
# CAPI on 127.0.0.1 playing the sample recording data/samples/TRACE.TXT of a
# morning on an ISDN line, sped up), libcapi20 reaches it through a private
# HOME's .capi20rc, and `vorlund-trace --capi` decodes every frame it traces.
# The events come first, then the trace file it wrote. Afterwards the same
# sample is replayed offline, which must give the sample back byte for byte.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
echo "Vorlund is built in $top/build."
tools=$top/build/tools

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlund-live.XXXXXX")
mkdir -p "$work/home" "$work/out" "$work/machine"
# A private machine: no setting of the real user is read or written.
export VORLUND_PLATFORM_ROOT=$work/machine

sim_pid=
monitor_pid=
cleanup() {
    if [ -n "$monitor_pid" ] && kill -0 "$monitor_pid" 2>/dev/null; then
        kill -TERM "$monitor_pid" 2>/dev/null || true
    fi
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# The simulated adapter on a free port; it names the port on its first line.
"$tools/vorlund-linesim" --port 0 --speed 0.01 --applid-base 600 \
    --trace "$top/data/samples/TRACE.TXT" --record "$work/received.txt" \
    >"$work/linesim.out" 2>"$work/linesim.err" &
sim_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/linesim.out")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "vorlund-linesim did not start:" >&2
    cat "$work/linesim.err" >&2
    exit 1
fi
printf 'REMOTE fritzbox 127.0.0.1 %s\nTRACELEVEL 0\n' "$port" >"$work/home/.capi20rc"

echo
echo "== vorlund-linesim plays data/samples/TRACE.TXT (100 times as fast) on 127.0.0.1:$port"
echo "== HOME=$work/home vorlund-trace --capi --layer2 -o $work/out"
HOME=$work/home "$tools/vorlund-trace" --capi --layer2 -o "$work/out" \
    >"$work/events.txt" 2>"$work/monitor.err" &
monitor_pid=$!
# Until the simulator has played the whole sample (at most a minute).
for _ in $(seq 600); do
    grep -q "scenario finished" "$work/linesim.out" && break
    kill -0 "$monitor_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
kill -TERM "$monitor_pid" 2>/dev/null || true
status=0
wait "$monitor_pid" || status=$?
monitor_pid=
echo "== events (time, event, fields; TAB-separated):"
cat "$work/events.txt"
if [ "$status" -ne 0 ]; then
    echo "== vorlund-trace --capi ended with status $status:" >&2
    cat "$work/monitor.err" >&2
    exit 1
fi
echo
echo "== the trace it wrote live, $work/out/TRACE.TXT:"
cat "$work/out/TRACE.TXT"
echo
echo "== what the adapter received from the monitor ($work/received.txt):"
cut -d' ' -f1-4 "$work/received.txt"
cleanup
sim_pid=

out=$(mktemp -d "${TMPDIR:-/tmp}/vorlund-trace.XXXXXX")
echo
echo "== offline: vorlund-trace --layer2 -o $out data/samples/TRACE.TXT"
"$tools/vorlund-trace" --layer2 -o "$out" "$top/data/samples/TRACE.TXT" >"$out.events"
if cmp -s "$out/TRACE.TXT" "$top/data/samples/TRACE.TXT"; then
    echo "== the offline replay wrote data/samples/TRACE.TXT again, byte for byte."
else
    echo "== the offline replay differs from data/samples/TRACE.TXT." >&2
    exit 1
fi
