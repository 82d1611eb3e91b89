#pragma once
// The conditions people take book photos in, as a grid for the tests and the
// bench: a layout (flat page, lifted page, spread), a lamp colour (neutral,
// half a household bulb, a bulb, cool daylight, warm mixed with cool), and a
// stress (the book turned on the platen, a one-sided lamp from either side,
// thumbs on the margins, figures and plots, all of them at once). And pages
// over the platen's edge onto a light desk.
#include <cstdint>
#include <string>

#include "platform/pagora/BookPhoto.h"

namespace pg::photo {

enum class Layout { Flat, Lifted, Spread, ThickSpread };
enum class Stress { None, Turn, LampLeft, LampRight, Thumbs, Figures, All };
inline constexpr int kLampColours = 5;

struct GridCell {
    Layout layout;
    int lamp;  // 0 .. kLampColours - 1
    Stress stress;
    std::uint64_t seed;
    cv::Size size{800, 600};
};

inline const char* LampName(int lamp) {
    static const char* names[] = {"neutral", "halfbulb", "bulb", "cool", "mixed"};
    return names[lamp];
}

inline std::string GridCellName(const GridCell& c) {
    static const char* layouts[] = {"flat", "lifted", "spread", "thickspread"};
    static const char* stresses[] = {"none", "turn", "lampleft", "lampright", "thumbs", "figures", "all"};
    return std::string(layouts[int(c.layout)]) + "_" + LampName(c.lamp) + "_" + stresses[int(c.stress)];
}

inline PhotoSetup GridCellSetup(const GridCell& c) {
    static const cv::Vec3f near[] = {
        {1.f, 1.f, 1.f}, {0.81f, 0.93f, 1.f}, {0.62f, 0.86f, 1.f}, {1.f, 0.95f, 0.82f}, {0.81f, 0.93f, 1.f}};
    PhotoSetup s;
    s.size = c.size;
    s.seed = c.seed;
    s.spread = c.layout == Layout::Spread || c.layout == Layout::ThickSpread;
    s.lift = c.layout == Layout::Flat ? 0.f : c.layout == Layout::Lifted ? 0.1f : 0.15f;
    s.gutter = s.spread ? 0.3f : 0.f;
    s.tiltDeg = c.layout == Layout::Flat ? 0.f : 3.f;
    if (c.layout == Layout::ThickSpread) {
        s.lift = s.liftRight = 0.25f;
        s.block = 0.03f;
        s.gutter = 0.2f;
    }
    s.light = near[c.lamp];
    if (c.lamp == 4) s.lightFar = {1.f, 0.97f, 0.9f};
    const bool all = c.stress == Stress::All;
    if (c.stress == Stress::Turn || all) {
        s.rotationDeg = (c.seed % 2 ? 1.f : -1.f) * (all ? 5.f : 8.f);
        s.tiltDeg = 6.f;
        s.tiltSideDeg = 2.f;
    }
    if (c.stress == Stress::LampLeft || all) s.lampSide = all ? 0.3f : 0.4f;
    if (c.stress == Stress::LampRight) s.lampSide = -0.4f;
    if (c.stress == Stress::Thumbs || all) s.thumbs = s.spread ? 2 : 1;
    if (c.stress == Stress::Figures || all) s.figures = true;
    return s;
}

// A page hanging over the platen's right edge onto a desk (0 plain, 1 wood, 2 tiles).
inline PhotoSetup OverhangSetup(Layout layout, int desk, float overhang, cv::Size size) {
    PhotoSetup s;
    s.size = size;
    s.seed = 7 + std::uint64_t(desk);
    s.spread = layout == Layout::Spread;
    s.lift = layout == Layout::Flat ? 0.f : 0.12f;
    s.gutter = s.spread ? 0.3f : 0.f;
    s.light = {0.81f, 0.93f, 1.f};
    s.overhang = overhang;
    s.desk = desk;
    return s;
}

}  // namespace pg::photo
