#!/usr/bin/env bash
# Builds the engine and starts it: UCI on this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/qel
