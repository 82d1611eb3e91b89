#!/bin/sh
# Configures and builds into build/ (or the folder given as first argument).
# Further arguments are passed to cmake when the folder is configured.
set -eu
. "$(dirname "$0")/env.sh"
dir="${1:-$root/build}"
[ $# -gt 0 ] && shift
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build "$dir" -j "$jobs"
