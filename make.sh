#!/usr/bin/env bash
# The two commands where make may be missing, as on a bare Debian 12:
#
#   ./make.sh run     the same as make run
#   ./make.sh test    the same as make test
#
# Installs make first when it is missing (scripts/install-deps make, with
# sudo when not run as root), then hands every argument to make in this
# folder: ./make.sh test-dev, ./make.sh package, ./make.sh JOBS=4 test.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v make >/dev/null; then
  if ! command -v apt-get >/dev/null; then
    echo "make.sh: make is missing, and so is apt-get: install make with this system's packages" >&2
    exit 1
  fi
  "$here/scripts/install-deps" make
fi
# make run starts the program in the folder this was started from (PWD).
exec make --no-print-directory -C "$here" "$@"
