// File-to-file curved-page operations: one page, or a spread split into its
// left and right pages, by the detected outline or by the user's edges.
// A split asked of a single page writes that page whole to the first output
// and base and nothing to the second. Finger removal runs on the flattened
// page where the block asks (nTypeFingerRemove, nTypeFingerGlove); the colour
// mode and the files are the shared SaveWorkAndOutput's.
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <filesystem>

#include "platform/pagora/UnfoldInternal.h"

namespace pg::unfold {
namespace {

// Every output must be named; every named file (outputs and bases) must lie
// in a folder we can write, checked before anything is written, so that one
// bad path does not leave the other files replaced.
int CheckOutputs(const char* const base[2], const char* const out[2], int pages) {
    for (int i = 0; i < pages; ++i) {
        if (IsEmptyPath(out[i])) {
            PG_LOG_ERROR("no output file given");
            return PG_ERR_PARAM;
        }
        for (const char* path : {out[i], base[i]}) {
            if (IsEmptyPath(path)) continue;
            std::filesystem::path folder = std::filesystem::path(path).parent_path();
            if (folder.empty()) folder = ".";
            if (::access(folder.c_str(), W_OK) != 0) {
                PG_LOG_ERROR("output folder not writable, errno = %d---FileName:%s", errno, path);
                return PG_ERR_FILE_WRITE;
            }
        }
    }
    return PG_OK;
}

// Loads src and finds the page edges: detected, or taken from the user's
// record. halves asks for a left and a right page; split tells whether there
// are two (a single page is never split).
struct Job {
    cv::Mat image;
    int dpi = kDefaultDpi;
    Polyline top[2], bottom[2];
    bool split = false;
};

int Prepare(const char* src, const EdgeAdjustRecord* record, bool halves, Job& job) {
    int rc = LoadPicture(src, job.image, &job.dpi);
    if (rc != PG_OK) return rc;
    if (record) {
        job.split = halves;
        return RecordCurves(*record, job.image.size(), halves, job.top, job.bottom);
    }
    BookOutline o;
    rc = DetectOutline(job.image, o);
    if (rc != PG_OK) {
        PG_LOG_ERROR("no page to unfold, rc = %d---FileName:%s", rc, src);
        return rc;
    }
    if (o.pageBeside && !o.spread) {
        // Half an open book is no page: fail rather than give one page of two.
        PG_LOG_ERROR("a second page lies beside the page found, the book could not be outlined---FileName:%s", src);
        return PG_ERR_NOT_FOUND;
    }
    job.split = halves && o.spread;
    if (halves && !o.spread) PG_LOG_INFO("one page, not split (fold score %.2f)---FileName:%s", o.spineScore, src);
    if (job.split) {
        if (const char* why = NotTwoPages(o)) {
            PG_LOG_ERROR("the spread found is not two pages: %s---FileName:%s", why, src);
            return PG_ERR_MODEL;
        }
        SplitAtSpine(o.top, o.spine, job.top[0], job.top[1]);
        SplitAtSpine(o.bottom, o.spine, job.bottom[0], job.bottom[1]);
    } else {
        job.top[0] = std::move(o.top);
        job.bottom[0] = std::move(o.bottom);
    }
    return PG_OK;
}

// Flattens the job's page(s), removes fingers where the block asks, then
// writes base and output of each page. Every page's model is fitted before
// anything is written; the pages then take turns in one buffer. A job that is
// not split writes its one page to the first pair.
int Finish(const Job& job, const char* const base[2], const char* const out[2], const ImageProcessParam* param,
           const char* src) {
    const int pages = job.split ? 2 : 1;
    PagePlan plan[2];
    for (int i = 0; i < pages; ++i)
        if (PlanUnfold(job.image.size(), job.top[i], job.bottom[i], plan[i]) != PG_OK) {
            PG_LOG_ERROR("page model could not be fitted to the edges---FileName:%s", src);
            return PG_ERR_MODEL;
        }
    // One buffer for both pages, sized once for the larger.
    const cv::Size largest(std::max(plan[0].size.width, plan[pages - 1].size.width),
                           std::max(plan[0].size.height, plan[pages - 1].size.height));
    Buffer(kSlotFlat, largest.height, largest.width, job.image.type());
    for (int i = 0; i < pages; ++i) {
        cv::Mat page;
        ApplyPlan(job.image, plan[i], kSlotFlat, page);
        if (param && param->nTypeFingerRemove != 0) RemoveFingers(page, param->nTypeFingerGlove == 1);
        // The colour mode needs room of its own: the source's once the last page
        // is flat, before that the page itself (written over after its base).
        const int colourSlot = i == pages - 1 ? kSlotSource : kInPlace;
        if (int rc = SaveWorkAndOutput(base[i], out[i], page, param, job.dpi, colourSlot); rc != PG_OK) return rc;
    }
    return PG_OK;
}

int Run(const char* src, const EdgeAdjustRecord* record, bool halves, const char* const base[2],
        const char* const out[2], const ImageProcessParam* param) {
    if (int rc = CheckOutputs(base, out, halves ? 2 : 1); rc != PG_OK) return rc;
    return Guarded(src, [&] {
        Job job;
        int rc = Prepare(src, record, halves, job);
        return rc != PG_OK ? rc : Finish(job, base, out, param, src);
    });
}

}  // namespace
}  // namespace pg::unfold

using namespace pg;
using namespace pg::unfold;

int PG_UnfoldPageByEdge_W(const char* src, const char* work, const char* out, const ImageProcessParam* param) {
    const char* base[2] = {work, nullptr};
    const char* outs[2] = {out, nullptr};
    return Run(src, nullptr, false, base, outs, param);
}

int PG_UnfoldPage2HalfByEdge_W(const char* src, const char* work1, const char* work2, const char* out1,
                               const char* out2, const ImageProcessParam* param) {
    const char* base[2] = {work1, work2};
    const char* outs[2] = {out1, out2};
    return Run(src, nullptr, true, base, outs, param);
}

int PG_UnfoldPageByEdgeOnManual_W(const char* src, const char* base, const char* out, const ImageProcessParam* param,
                                  const EdgeAdjustRecord* record, int* reserved) {
    (void)reserved;
    if (!record) {
        PG_LOG_ERROR("no edge record given");
        return PG_ERR_PARAM;
    }
    const char* bases[2] = {base, nullptr};
    const char* outs[2] = {out, nullptr};
    return Run(src, record, false, bases, outs, param);
}

int PG_UnfoldPage2HalfByEdgeOnManual_W(const char* src, const char* leftBase, const char* rightBase,
                                       const char* leftOut, const char* rightOut, const ImageProcessParam* param,
                                       const EdgeAdjustRecord* record) {
    if (!record) {
        PG_LOG_ERROR("no edge record given");
        return PG_ERR_PARAM;
    }
    const char* bases[2] = {leftBase, rightBase};
    const char* outs[2] = {leftOut, rightOut};
    return Run(src, record, true, bases, outs, param);
}
