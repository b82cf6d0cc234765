#!/usr/bin/env bash
# Sets everything up (warnings are errors here), then runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PLUMARK_CMAKE_ARGS="-DPLUMARK_WERROR=ON ${PLUMARK_CMAKE_ARGS:-}" "$here/setup.sh"
cd "${PLUMARK_BUILD_DIR:-$(dirname "$here")/build}"
ctest --output-on-failure -j"$(nproc)" --timeout 900
