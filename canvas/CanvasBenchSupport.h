#pragma once
// The canvas benchmarks' names for the shared bench helpers (milliseconds,
// checks that become the exit code, medians).
#include "testing/BenchFigures.h"

namespace canvas_bench {
using namespace yp::bench;
}  // namespace canvas_bench
