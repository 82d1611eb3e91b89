# Sourced by the other scripts: compiler cache and build settings.
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
jobs=$(nproc 2>/dev/null || echo 2)
