#!/usr/bin/env bash
# Builds Vorlund and runs its main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
echo "Vorlund is built in $top/build."
