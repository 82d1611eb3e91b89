#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each for a bounded time.
set -eu
. "$(dirname "$0")/env.sh"
seconds="${1:-15}"
fz="$root/build-fuzz"
if [ ! -f "$fz/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DYP_FUZZ=ON -DYP_TESTS=OFF -DYP_BENCH=OFF
fi
if ! cmake --build "$fz" --target help | grep -q '^fuzzers:'; then
    echo "no fuzzers"; exit 0
fi
cmake --build "$fz" -j "$jobs" --target fuzzers
for f in "$fz"/fuzz/*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="$fz/corpus/$name"
    mkdir -p "$corpus"
    seeds=$(find "$root" -path "$root/build*" -prune -o -type d -name "$name" -path '*fuzz_corpus*' -print | head -1)
    echo "-- $name (${seconds}s)"
    # shellcheck disable=SC2086
    "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" $seeds \
        > "$fz/$name.log" 2>&1 || { tail -50 "$fz/$name.log"; echo "fuzzer $name failed"; exit 1; }
done
