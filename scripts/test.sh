#!/usr/bin/env bash
# Installs what is missing, builds everything under ASan and UBSan, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev
