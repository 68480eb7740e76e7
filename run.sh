#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
scripts/setup.sh default
program=build/default/bin/brimvale
if [ ! -x "$program" ]; then
  echo "Built the driver and its tools; the program window is not part of this build yet."
  exit 0
fi
exec "$program"
