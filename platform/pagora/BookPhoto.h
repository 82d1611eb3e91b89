#pragma once
// Photographs of book pages as a document camera takes them, for the tests
// and the bench: a flat page raster laid on a bent surface (a single page or
// a spread folded at its spine, each half lifted on its own: steeply up from
// the spine to a crest, then down to the outer edge), seen through a pinhole
// camera that may be tilted, ray traced pixel by pixel. Lambert shading,
// gutter shadow, contact shadow on a textured dark platen, a coloured or
// mixed light, a one-sided lamp, a page over the platen's edge onto a light
// desk, a thick page block, thumbs, vignetting, lens blur, sensor noise and
// JPEG compression. Every photo carries its truth:
// page corners, top and bottom edges, the spine, the sag of the top edge.
// Deterministic from the seed; no global state.
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pagora/EdgeRecords.h"

namespace pg::photo {

struct PhotoSetup {
    cv::Size size{3264, 2448};
    std::uint64_t seed = 1;
    bool spread = false;
    float lift = 0.f;         // crest height over the platen / page height (a spread's left page)
    float liftRight = -1.f;   // a spread's right page; < 0: lift changed by up to 25 % from the seed
    float crest = 0.3f;       // crest position, fraction of the page width from the spine
    bool spineRight = false;  // single page: its spine at the right side (a left-hand page)
    float gutter = 0.f;       // paper darker by this fraction at the spine (0..0.4)
    float tiltDeg = 0.f;      // camera turned toward the top of the book
    float tiltSideDeg = 0.f;  // ... and sideways
    float rotationDeg = 0.f;  // book turned on the platen, clockwise
    float pageFill = 0.78f;   // page height / picture height, flat
    float blur = 0.9f;        // lens blur sigma in pixels at 8 MP (scaled with the size)
    float noise = 2.5f;       // sensor noise sigma, grey levels
    int jpegQuality = 90;     // 0: no compression
    // Light and surroundings.
    cv::Vec3f light{1.f, 1.f, 1.f};      // lamp colour, BGR gains (a household bulb: about 0.62, 0.86, 1)
    cv::Vec3f lightFar{-1.f, 0.f, 0.f};  // mixed light: the colour at the picture's right side (< 0: light)
    float lampSide = 0.f;                // one-sided lamp: the far side darker by this fraction (> 0 lamp at the left)
    float overhang = 0.f;                // the page hangs over the platen's right edge by this fraction of its width
    int desk = 0;                        // beyond the platen's edge: 0 plain light desk, 1 light wood, 2 tiles
    float block = 0.f;     // thick book: its page block's edges beside the outer sides (fraction of the width)
    int thumbs = 0;        // thumbs on the outer margins: 1 one side, 2 both
    bool figures = false;  // pages with a photograph and a plot among the text
};

struct PhotoPage {
    std::array<cv::Point2f, 4> corners{};          // top-left, top-right, bottom-right, bottom-left
    std::vector<cv::Point2f> topEdge, bottomEdge;  // left to right
    cv::Size flatSize;                             // the page in raster pixels
    float sag = 0.f;                               // top edge's largest distance from its chord / page height
};

struct Photo {
    cv::Mat image;                   // CV_8UC3 BGR, as decoded from jpeg
    std::vector<std::uint8_t> jpeg;  // the encoded photo (empty when jpegQuality is 0)
    bool spread = false;
    std::vector<PhotoPage> pages;        // left then right
    std::array<cv::Point2f, 2> spine{};  // a spread's fold, top end first; a single page's spine side
    cv::Mat raster;                      // the flat pages photographed
};

// raster: one page, or both pages of a spread side by side (CV_8UC3); empty:
// book_scene's text pages (real letters) are drawn for the seed.
Photo TakePhoto(const PhotoSetup& setup, const cv::Mat& raster = cv::Mat());

// Largest corner distance of found against truth (same order), in pixels.
float CornerDistance(const std::array<cv::Point2f, 4>& found, const std::array<cv::Point2f, 4>& truth);
// The page's diagonal in the picture.
float Diagonal(const PhotoPage& page);
// The corners of each page in a detected edge record, in the truth's order:
// a spread's two halves, or a single page's outer corners.
std::vector<std::array<cv::Point2f, 4>> RecordCorners(const EdgeAdjustRecord& record, bool spread);

}  // namespace pg::photo
