#pragma once
// Shared parts of the library's benchmark program: scene files written once
// per run, ratios against the decode+encode floor, and quality figures
// printed after the timings. Bench files register with static initialisers:
//   static int r = pg::bench::AddRatio({"cut + colour", "BM_CutColour", "BM_Floor", 1.5});
//   static int q = pg::bench::AddQuality("unfold baselines", [] { ...; return line; });
#include <functional>
#include <string>

#include "platform/book_scene/BookScene.h"

namespace pg::bench {

// 8-megapixel capture size of the speed goals.
inline const cv::Size kCaptureSize(3264, 2448);

// Renders setup once and writes it as a JPEG (quality 90, 300 dpi) into the
// run's folder; later calls with the same name return the same file.
std::string SceneFile(const std::string& name, const yp::book_scene::SceneSetup& setup);
// A scratch path in the run's folder.
std::string OutPath(const std::string& name);

// Peak memory of op, run on a fresh thread of a forked child (so the working
// buffers start empty), in bytes per pixel of a kCaptureSize picture; -1 when
// op does not return PG_OK.
double PeakBytesPerPixel(const std::function<int()>& op);

struct Ratio {
    std::string label;
    std::string bench;  // benchmark name (as registered)
    std::string floor;  // benchmark it is measured against
    double goal;        // largest acceptable ratio
};
int AddRatio(const Ratio& r);
// A quality check run before the timings; returns the lines to print.
int AddQuality(const std::string& label, std::function<std::string()> check);

}  // namespace pg::bench
