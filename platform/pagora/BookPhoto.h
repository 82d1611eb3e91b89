#pragma once
// Photographs of book pages as a document camera takes them, for the tests
// and the bench: a flat page raster laid on a bent surface (a single page or
// a spread folded at its spine, each half lifted on its own: steeply up from
// the spine to a crest, then down to the outer edge), seen through a pinhole
// camera that may be tilted, ray traced pixel by pixel. Lambert shading,
// gutter shadow, contact shadow on a textured dark platen, vignetting, lens
// blur, sensor noise and JPEG compression. Every photo carries its truth:
// page corners, top and bottom edges, the spine, the sag of the top edge.
// Deterministic from the seed; no global state.
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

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

}  // namespace pg::photo
