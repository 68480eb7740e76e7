#!/usr/bin/env bash
# Shared set-up of the two commands: install what is missing, then configure and build one tree.
# Usage: scripts/setup.sh PRESET   (PRESET names a configure preset of CMakePresets.json)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build, the tests and the sanitizer/fuzzer tree need (the window tests
# run once more on a private X server, and move its pointer through the XTest extension).
# The fonts are a desktop's common pair: with Noto Mono present the fixed font is Noto Sans
# Mono, as most users meet it, so the window tests draw with the faces the program shows.
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev
  libgsm1-dev fonts-dejavu-core fonts-noto-mono
  sox
  libxcb1-dev
  xvfb libx11-dev libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

preset=$1
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
