#!/bin/sh
# Sets up the machine, builds and starts the main program.
set -eu
. "$(dirname "$0")/env.sh"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exe="$root/build/bin/YelkPlimb"
if [ ! -x "$exe" ]; then
    echo "The main program is not built yet: build/bin/ holds only the libraries and tools made so far."
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting on a virtual X display (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$@"
fi
exec "$exe" "$@"
