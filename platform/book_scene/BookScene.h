// Synthetic book scenes: pages with text lines on a dark platen, flat or curved,
// single pages or spreads, with fingers, punched holes, handwriting, stamps,
// several objects, and page-turn sequences. Every scene carries its ground truth.
//
// Deterministic from the seed. No global state: every call and every object is
// independent, so scenes may be rendered from several threads at once.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace yp::book_scene {

enum class Layout {
    Page,    // one page (a sheet or one side of a book)
    Spread,  // an open book: left and right page with the spine between them
};

struct SceneSetup {
    cv::Size size{1280, 720};
    std::uint64_t seed = 1;
    Layout layout = Layout::Page;
    float curl = 0.f;          // 0 flat .. 1 strongly curved (book lifted toward the camera)
    float pageFill = 0.82f;    // page (spread) height as a fraction of the frame height
    float rotationDeg = 0.f;   // rotation of the whole book on the platen, clockwise
    float offsetX = 0.f;       // shift of the book from the frame centre, fraction of width
    float offsetY = 0.f;       // ... fraction of height
    int textLines = 0;         // text lines per page; 0 = chosen from the page height
    bool blank = false;        // no text at all
    bool putText = false;      // real letters (cv::putText) instead of glyph blocks
    bool spineShadow = true;   // darkening at the gutter of a spread
    int fingers = 0;           // 0 none; 1 one finger at the left margin; 2 left and right
    bool glove = false;        // fingers in a grey-blue glove colour instead of skin
    int holes = 0;             // punched holes near the left margin (of the left page)
    bool handwriting = false;  // blue pen strokes over the text
    bool stamp = false;        // a red round stamp
    bool stampBlue = false;    // the stamp in blue instead of red
    bool noise = true;         // light sensor noise
    bool masks = true;         // fill the truth masks (costs a little time)
};

struct Hole {
    cv::Point2f centre;
    float radius = 0.f;
};

// One page of the scene (or one object of a multi-object scene), image pixels.
struct PageTruth {
    std::array<cv::Point2f, 4> corners{};             // top-left, top-right, bottom-right, bottom-left
    std::vector<cv::Point2f> topEdge, bottomEdge;     // polylines from the left corner to the right corner
    std::vector<std::vector<cv::Point2f>> baselines;  // each text line, left to right
    float xHeight = 0.f;                              // text x-height in page pixels (flat)
    cv::Size flatSize;                                // the page flattened, in page pixels
    std::vector<Hole> holes;
};

struct Scene {
    cv::Mat image;                 // CV_8UC3, BGR
    std::vector<PageTruth> pages;  // one page; a spread: left then right; objects: one each
    bool spread = false;
    float spineX = -1.f;                 // spine at mid height (spreads), else -1
    std::array<cv::Point2f, 2> spine{};  // spine's top and bottom end
    std::vector<Hole> holes;             // all holes of the scene
    std::vector<cv::Rect> fingerBoxes;
    // CV_8U 0/255 masks of the whole frame (empty when SceneSetup::masks is false).
    cv::Mat textMask;    // printed text
    cv::Mat inkMask;     // handwriting
    cv::Mat stampMask;   // stamp ink
    cv::Mat fingerMask;  // fingers
    cv::Mat pageMask;    // paper (pages without holes; fingers excluded)
};

// Renders one scene. The renderer keeps its working buffers between calls; one
// renderer per thread.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void Render(const SceneSetup& setup, Scene& out);

private:
    struct Impl;
    Impl* impl_;
};

// One-shot convenience.
Scene MakeScene(const SceneSetup& setup);

// The flat paper of a scene before any camera: one page, or both pages of a
// spread side by side (left page first), drawn as Render draws them (text,
// handwriting, stamp; holes are not cut). Baselines are start and end of every
// text line in these pixels. For other cameras over the same pages.
struct FlatPages {
    cv::Mat colour;  // CV_8UC3, pageSize.width * sides wide
    std::vector<std::array<cv::Point2f, 2>> baselines;
    float xHeight = 0.f;
};
FlatPages MakeFlatPages(const SceneSetup& setup, cv::Size pageSize, int sides);

// Several flat objects (cards, receipts, photos) lying apart on the platen.
struct ObjectsSetup {
    cv::Size size{1280, 720};
    std::uint64_t seed = 1;
    int count = 3;  // 1..20
    float maxRotationDeg = 25.f;
    bool noise = true;
};
Scene MakeObjects(const ObjectsSetup& setup);

// Page-turn sequences for the live detections and the virtual camera.
struct TurnSetup {
    cv::Size size{1280, 720};
    std::uint64_t seed = 1;
    Layout layout = Layout::Spread;
    float curl = 0.3f;
    int turns = 3;          // page turns in the sequence
    int stillFrames = 10;   // frames of a settled page before the first and after every event
    int motionFrames = 12;  // frames of a turn (hand and page moving)
    int restingHands = 0;   // episodes of a hand moving in, resting, moving out (no turn)
    int restFrames = 20;    // frames a resting hand stays still
    bool flicker = false;   // light flicker on still frames
    bool noise = true;
};

enum class Phase {
    Still,    // settled page
    Turning,  // a hand and a page move across
    Hand,     // a hand moves in or out without a turn
    Resting,  // a hand rests on the page
};

struct FrameInfo {
    Phase phase = Phase::Still;
    int page = 0;  // index of the page shown (the one being uncovered while turning)
};

class TurnSequence {
public:
    explicit TurnSequence(const TurnSetup& setup);
    ~TurnSequence();
    TurnSequence(const TurnSequence&) = delete;
    TurnSequence& operator=(const TurnSequence&) = delete;

    int FrameCount() const;
    const FrameInfo& Info(int index) const;
    // Index of the first settled frame on each new page: one entry per turn.
    const std::vector<int>& TurnFrames() const;
    // Renders frame index (clamped into range) into out (CV_8UC3, reused).
    void Frame(int index, cv::Mat& out);
    // Truth of the page shown in a still frame of the given page index.
    const Scene& PageScene(int page);
    // The setup that page is rendered from: render it at another size (a full
    // capture of what the preview shows) with SceneRenderer.
    SceneSetup PageSetup(int page) const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace yp::book_scene
