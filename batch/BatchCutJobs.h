#pragma once
// The records and the per-file work of the two cut windows: page pairs of a
// book, the cut state of a page side, the options a run takes when it
// starts, and the run itself on a worker thread.
#include "batch/BatchFileHost.h"
#include "batch/CutGeometry.h"
#include "batch/PictureCut.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

// A left and a right page of one spread.
struct BookPage {
    std::string strLeft;
    int nLeftIndex = -1;
    std::string strRight;
    int nRightIndex = -1;
};

// Files whose titles end in "L" and "R" with the same stem in one folder
// pair, in the order their second page comes; each file pairs once, other
// files of a paired stem stay alone (logged).
std::vector<BookPage> BuildBookPages(const std::vector<CheckedFile>& files);
// Whether the title (no folder, no extension) ends in an upper-case L or R.
bool IsPagePairTitle(const std::string& title);

// The cut state of one page side (view pixels).
struct EdgeCutData {
    int bIndividual = 0;  // 1: the side has a crop frame of its own
    RECT rcImageView{};   // where the picture lay in the preview
    RECT rcFrame{};       // the crop frame
    int bRightPage = 0;
};
struct EdgeCutDatas {
    EdgeCutData left;
    EdgeCutData right;
    EdgeCutDatas() { right.bRightPage = 1; }
};

// What a book edge run takes from the window when it starts.
struct EdgeClipOptions {
    bool bMiddleCut = false;    // gutter cut away (else whitened)
    bool bVerticalCut = false;  // top and bottom cut away (else whitened)
    CutBoxes leftBoxes;         // "EditL_Left", "EditL_Right", top, bottom
    CutBoxes rightBoxes;        // "EditR_Right", "EditR_Left", top, bottom
};

// Every page file once (the first pair's record wins), in path order.
std::map<std::string, EdgeCutData> BuildEdgeClipWorkList(const std::vector<BookPage>& pages,
                                                         const std::map<int, EdgeCutDatas>& cutDatas);
// The crop rectangle of a page side on picture (0, 0, w, h).
RECT EdgeClipCropRect(const RECT& picture, const EdgeCutData& cut, const EdgeClipOptions& options);
CutOutcome CutEdgeClipFile(const std::string& path, const EdgeCutData& cut, const EdgeClipOptions& options,
                           EmptyCutPrompt& prompt);

// The cut state of one picture of the batch cut (window coordinates).
struct ProCutData {
    RECT rcView{};
    int bIndividual = 0;
    RECT rcFrame{};
};

// What a batch cut run takes from the window when it starts.
struct ProCutOptions {
    CutBoxes boxes;  // "Edit_left_up", "Edit_left_down", "Edit_left_left", "Edit_left_right"
    bool bMarginMode = true;
    bool bCutMode = false;
};

RECT ProCutFrameRect(const RECT& picture, const ProCutData& cut, const ProCutOptions& options);
CutOutcome CutProCutFile(const std::string& path, const ProCutData& cut, const ProCutOptions& options,
                         EmptyCutPrompt& prompt);

// A run over files one at a time on the calling (worker) thread: posts
// WM_BATCH_PROGRESS (done, total) to notify before the first and after each
// file, stops before a file once stop is set. Returns the files that failed.
std::vector<std::string> RunCutFiles(std::size_t count, const std::function<std::string(std::size_t)>& pathOf,
                                     const std::function<CutOutcome(std::size_t)>& cut, HWND notify,
                                     const std::atomic<bool>& stop);

// The message about files left as they were: the count, at most ten names,
// then "……" (translated).
std::string FailedFilesText(const std::vector<std::string>& failed);
// The same under another heading key holding one "%d" (the count).
std::string FailedFilesText(const std::vector<std::string>& failed, const std::string& headingKey);
// The translated position text ("（%d/%d）" and the like) with its two
// numbers put in by hand: a translated text is no format.
std::string PositionText(const std::string& key, int current, int total);
