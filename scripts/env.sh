# Sourced by the other scripts: compiler cache and build settings.
# $0 names the sourcing script; bash also knows this file itself (sourced by hand).
if [ -n "${BASH_VERSION:-}" ]; then eval 'here=$(dirname "${BASH_SOURCE[0]}")'; else here=$(dirname "$0"); fi
root=$(cd "$here/.." && pwd)
unset here
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros,pch_defines}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
jobs=$(nproc 2>/dev/null || echo 2)
