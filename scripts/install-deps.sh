#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vorlund need.
# Idempotent and without prompts: does nothing when everything is there;
# uses sudo when not run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    xdg-utils
    libcapi20-dev libcapi20-3  # headers; the library the monitor loads at run time
    clang libclang-rt-14-dev   # the fuzz targets: clang and libFuzzer
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
