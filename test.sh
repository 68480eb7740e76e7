#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, then an AddressSanitizer and
# UndefinedBehaviorSanitizer build (which also builds the fuzz harnesses' replay programs).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
for preset in default sanitize; do
  echo "== $preset build"
  scripts/setup.sh "$preset"
  echo "== $preset tests"
  ctest --preset "$preset"
done
