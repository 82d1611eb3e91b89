#pragma once
// Cutting one picture file of a batch in place: the new picture of the book
// edge cut and of the batch cut, the question about an empty rectangle, and
// the rewrite through a temporary file that keeps the resolution.
#include "platform/dui/UIBase.h"

#include <opencv2/core.hpp>

#include <functional>
#include <string>

// Book page: r cut from src (three channels). Middle and vertical cut both
// on: r alone; otherwise the gutter and the top and bottom strips turn white
// where they are not cut. No new picture: src's strips are whitened where
// needed and the result is a view into src (one white pixel of its own when
// nothing is left).
cv::Mat EdgeClipInPlace(cv::Mat& src, const RECT& r, bool middleCut, bool verticalCut, bool rightPage);
// The size of that picture for a picture of size (r clipped to it).
SIZE EdgeClipResultSize(SIZE picture, const RECT& r, bool middleCut, bool verticalCut, bool rightPage);
// Batch cut, the same way: cut mode keeps only f; clear mode whitens
// everything outside f.
cv::Mat ProCutInPlace(cv::Mat& src, const RECT& f, bool cutMode);

// What to do with a picture whose rectangle left nothing: asked once per
// picture until the user ticks "do not ask again"; the last answer then
// holds for the rest of the run. Used by the worker only.
class EmptyCutPrompt {
public:
    // Asks on the user-interface thread for the file name: 1 to clear the
    // picture, 2 to skip it; anything else (no window to ask, a stop) skips.
    // tick receives the check box.
    using Ask = std::function<int(const std::string& fileName, bool* tick)>;
    explicit EmptyCutPrompt(Ask ask) : m_ask(std::move(ask)) {}
    // True when the picture is to be cleared.
    bool Decide(const std::string& fileName);

private:
    Ask m_ask;
    bool m_bPromptOff = false;
    bool m_bProceed = false;
};

enum class CutOutcome {
    Written,    // the file holds the new picture
    Unchanged,  // nothing to cut: not rewritten
    Skipped,    // the user's answer: left as it is
    Failed,     // not a JPEG, unreadable or not written: left as it is, logged
};

// The crop rectangle of a picture of the given size (0, 0, width, height).
using CropOf = std::function<RECT(const RECT& picture)>;
// May change src (the decoded picture) and return a view into it.
using BuildCut = std::function<cv::Mat(cv::Mat& src, const RECT& crop)>;

// Reads path, crops by cropOf (clipped to the picture), asks prompt when
// nothing is left, builds the new picture and replaces the file atomically
// with its resolution kept; the list records of the file get its new size.
// who names the caller in the log.
CutOutcome CutPictureFile(const std::string& path, const CropOf& cropOf, const BuildCut& build, EmptyCutPrompt& prompt,
                          const char* who);
