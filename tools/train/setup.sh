#!/usr/bin/env bash
# Installs what the trainer needs (Debian's PyTorch and NumPy for the system's Python); the
# engine's build and tests need neither.
#   bash tools/train/setup.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh

InstallMissing python3-torch python3-numpy
