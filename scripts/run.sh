#!/usr/bin/env bash
# Builds Vorlund and runs its main job: the monitor's decoders replay the
# sample recording of a morning on an ISDN line (data/samples/TRACE.TXT) with
# vorlund-trace into a fresh directory; the events come first, then the trace
# file it wrote.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
echo "Vorlund is built in $top/build."

out=$(mktemp -d "${TMPDIR:-/tmp}/vorlund-trace.XXXXXX")
echo
echo "== vorlund-trace --layer2 -o $out data/samples/TRACE.TXT"
echo "== events (time, event, fields; TAB-separated):"
"$top/build/tools/vorlund-trace" --layer2 -o "$out" "$top/data/samples/TRACE.TXT"
echo
echo "== the trace it wrote, $out/TRACE.TXT:"
cat "$out/TRACE.TXT"
if cmp -s "$out/TRACE.TXT" "$top/data/samples/TRACE.TXT"; then
    echo "== identical to data/samples/TRACE.TXT, byte for byte."
else
    echo "== differs from data/samples/TRACE.TXT." >&2
    exit 1
fi
