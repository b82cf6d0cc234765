#!/usr/bin/env bash
# Sets everything up, then starts the program in its installation folder (it finds all its
# files from the folder it is started in).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/setup.sh"
cd "${PLUMARK_BUILD_DIR:-$(dirname "$here")/build}/install"
exec ./plumark
