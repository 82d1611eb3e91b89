#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each for a bounded time,
# YP_FUZZ_JOBS (default 2) at once.
#   fuzz.sh [SECONDS] [BUILD]   BUILD: a folder configured with YP_FUZZ=ON
#                               (default build-fuzz/, configured here)
set -eu
. "$(dirname "$0")/env.sh"

# fuzz.sh --one SECONDS BUILD HARNESS: one harness, its corpus in the build
# folder, its seeds from the sources' fuzz_corpus/NAME; its log is shown when
# it fails.
if [ "${1:-}" = "--one" ]; then
    seconds="$2" fz="$3" f="$4"
    name=$(basename "$f")
    corpus="$fz/corpus/$name"
    mkdir -p "$corpus"
    seeds=$(find "$root" -path "$root/build*" -prune -o -type d -name "$name" -path '*fuzz_corpus*' -print | head -1)
    echo "-- $name (${seconds}s)"
    # shellcheck disable=SC2086
    "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" $seeds \
        > "$fz/$name.log" 2>&1 || { tail -50 "$fz/$name.log"; echo "fuzzer $name failed"; exit 1; }
    exit 0
fi

seconds="${1:-15}"
fz="${2:-$root/build-fuzz}"
if [ ! -f "$fz/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DYP_FUZZ=ON -DYP_TESTS=OFF -DYP_BENCH=OFF
fi
if ! cmake --build "$fz" --target help | grep -q '^fuzzers:'; then
    echo "no fuzzers"; exit 0
fi
cmake --build "$fz" -j "$jobs" --target fuzzers
# xargs runs every harness even when one fails, and then fails itself.
find "$fz/fuzz" -maxdepth 1 -type f -perm -u+x | sort |
    xargs -n 1 -P "${YP_FUZZ_JOBS:-2}" "$root/scripts/fuzz.sh" --one "$seconds" "$fz" ||
    { echo "fuzzers failed"; exit 1; }
