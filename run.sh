#!/usr/bin/env bash
# Builds the program and starts it. A first start, with no disk root yet, gets a demo disk.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
scripts/setup.sh default

# The disk root as the driver finds it; an existing one is never touched.
if [ -n "${ZENTRIO_DISK:-}" ]; then
  disk=$ZENTRIO_DISK
elif [ -n "${XDG_DATA_HOME:-}" ]; then
  disk=$XDG_DATA_HOME/zentrio/disk
else
  disk=$HOME/.local/share/zentrio/disk
fi
if [ ! -e "$disk" ] && [ ! -L "$disk" ]; then
  build/default/bin/brimvale-demodisk "$disk"
fi

exec build/default/bin/brimvale
