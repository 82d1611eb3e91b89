#pragma once
// Camera pages for tests and benches: a text page rendered with FreeType,
// photographed over a book by the book photographer (bend, tilt, shading,
// gutter shadow, noise, JPEG) and flattened again by the algorithm layer's
// unfold call, as a book-mode capture hands it to recognition.
#include "platform/ocr_engine/TestPage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fre::testing {

struct CameraPageSetup {
    TestPageSetup page;  // the flat page and its text
    int cameraWidth = 3264, cameraHeight = 2448;
    std::uint64_t seed = 1;
    float lift = 0.f;  // crest height / page height
    float gutter = 0.15f;
    float tiltDeg = 2.f;
    float rotationDeg = 0.f;
};

struct CameraPage {
    std::string flat;       // the page as drawn (PNG, 300 dpi)
    std::string flattened;  // the unfolded page (JPEG)
    std::string text;       // what the flat page says, a line per line
};

// A4 at 300 dpi with `lines` lines (0: as many as fit) of ordinary English
// words in the given font and size, the same for the same seed.
TestPageSetup EnglishA4Page(const std::string& fontPath, int pointSize, int lines, unsigned seed);

// The same page with figures between its lines, less the lines that no
// longer fit.
TestPageSetup EnglishA4PageWithFigures(const std::string& fontPath, int pointSize, unsigned seed,
                                       const std::vector<TestFigure>& figures);

// A4 at 300 dpi holding a table in a monospaced face: rows of a name, a
// count, a word and an amount in aligned columns, as in a manual's tables.
TestPageSetup EnglishA4Table(int pointSize, unsigned seed);

// Renders, photographs and flattens the page into folder/name*.{png,jpg};
// false with the reason when a step fails.
bool MakeCameraPage(const CameraPageSetup& setup, const std::string& folder, const std::string& name, CameraPage* out,
                    std::string* error);

}  // namespace fre::testing
