#!/bin/sh
# Sets up the machine, builds, runs every test, then the sanitizer and fuzzer runs.
# Each stage prints its time when it ends.
set -eu
. "$(dirname "$0")/env.sh"
started=$(date +%s)
stage_start=$started
stage_name=""
stage() {
    now=$(date +%s)
    [ -n "$stage_name" ] && echo "== $stage_name: $((now - stage_start)) s"
    stage_name="$1"
    stage_start=$now
    [ -n "$stage_name" ] && echo "== $stage_name"
    return 0
}

stage "install"
"$root/scripts/install-deps.sh"

stage "folder layers"
python3 "$root/scripts/check-layers.py" "$root"

stage "build"
"$root/scripts/build.sh" "$root/build"
# Every test process: headless Qt, and Tesseract's OpenMP threads off (they
# must be off before the library loads; several recognisers with them on stall).
export QT_QPA_PLATFORM=offscreen OMP_THREAD_LIMIT=1

stage "tests"
(cd "$root/build" && ctest -j "$jobs" --output-on-failure --timeout 600)

# One clang build serves the sanitizer tests and the fuzz harnesses: every
# object with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage; -O1 with line tables keeps it quick to build and to run.
stage "sanitizer and fuzzer build"
san="$root/build-asan"
if [ ! -f "$san/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DYP_SANITIZE=ON -DYP_FUZZ=ON -DYP_BENCH=OFF
fi
help=$(cmake --build "$san" --target help)
targets=""
echo "$help" | grep -q '^sanitize_tests:' && targets="sanitize_tests"
echo "$help" | grep -q '^fuzzers:' && targets="$targets fuzzers"
# shellcheck disable=SC2086
[ -z "$targets" ] || cmake --build "$san" -j "$jobs" --target $targets

stage "sanitizer tests"
if [ -f "$san/sanitize_labels.txt" ]; then
    (cd "$san" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest -j "$jobs" -L "$(cat sanitize_labels.txt)" --output-on-failure --timeout 600)
fi

stage "fuzzers"
"$root/scripts/fuzz.sh" "${YP_FUZZ_SECONDS:-15}" "$san"
stage ""
echo "== all tests passed in $(($(date +%s) - started)) s"
