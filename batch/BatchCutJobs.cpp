/*
 * Turns checked files and cut settings into cuts of single files and reports which of them failed.
 * For a book, files are first paired into spreads, then laid out as a work list keyed by path; the
 * crop rectangle of an entry comes from its own frame or from the shared edit boxes, worked out
 * when its picture is cut. RunCutFiles knows nothing of either kind of cut: it takes the path and
 * the cut as callbacks. Its progress goes out as posted messages, so the worker does not wait for
 * the window.
 */
#include "batch/BatchCutJobs.h"

#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/QueueWork.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinMessages.h"

#include <initializer_list>
#include <unordered_map>

namespace {

constexpr std::size_t kFailedNamesShown = 10;

}  // namespace

bool IsPagePairTitle(const std::string& title) {
    // back() needs a non-empty string, so the emptiness test has to come first.
    return !title.empty() && (title.back() == 'L' || title.back() == 'R');
}

std::vector<BookPage> BuildBookPages(const std::vector<CheckedFile>& files) {
    struct Waiting {
        std::size_t file = 0;
        char letter = 0;
        bool paired = false;
    };
    // An entry stays after its pair is made, so that a third file of the same stem finds it taken.
    std::unordered_map<std::string, Waiting> byStem;
    std::vector<BookPage> pages;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string title = CPublicData::GetFileTitle(files[i].path);
        if (!IsPagePairTitle(title)) {
            continue;
        }
        const char letter = title.back();
        // The folder is part of the key and the extension is not: P1L.jpg and P1R.png in one
        // folder share a key.
        const std::string key = CPublicData::GetFileDir(files[i].path) + title.substr(0, title.size() - 1);
        auto it = byStem.find(key);
        if (it == byStem.end()) {
            byStem.emplace(key, Waiting{i, letter, false});
            continue;
        }
        Waiting& waiting = it->second;
        // A second file with the same letter is passed over and does not replace the waiting one:
        // P4L.jpg, P4L.jpeg, P4R.jpg pair the first with the third.
        if (waiting.paired || waiting.letter == letter) {
            LOG_INFO("File [%s] has no page of its own to pair with", files[i].path.c_str());
            continue;
        }
        const CheckedFile& other = files[waiting.file];
        BookPage page;
        // The current letter sets the sides, so a right page may come before its left page in the
        // list.
        const CheckedFile& left = letter == 'L' ? files[i] : other;
        const CheckedFile& right = letter == 'L' ? other : files[i];
        page.strLeft = left.path;
        page.nLeftIndex = left.index;
        page.strRight = right.path;
        page.nRightIndex = right.index;
        pages.push_back(page);
        waiting.paired = true;
    }
    return pages;
}

std::map<std::string, EdgeCutData> BuildEdgeClipWorkList(const std::vector<BookPage>& pages,
                                                         const std::map<int, EdgeCutDatas>& cutDatas) {
    std::map<std::string, EdgeCutData> work;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EdgeCutDatas datas;
        // The key is the position of the spread in pages, not a file index, so the records must
        // belong to this same order of spreads. A spread without a record keeps the defaults, with
        // its right side marked as a right page.
        if (auto it = cutDatas.find(static_cast<int>(i)); it != cutDatas.end()) {
            datas = it->second;
        }
        // emplace does not overwrite, which is what keeps the first record of a path that occurs
        // twice.
        work.emplace(pages[i].strLeft, datas.left);
        work.emplace(pages[i].strRight, datas.right);
    }
    return work;
}

RECT EdgeClipCropRect(const RECT& picture, const EdgeCutData& cut, const EdgeClipOptions& options) {
    // An own frame was set on the preview, so it is converted through the view rectangle into
    // picture pixels. The picture starts at (0, 0), so its right and bottom serve as width and
    // height.
    if (cut.bIndividual == 1) {
        return FrameToSourceRect(cut.rcFrame, cut.rcImageView, SIZE{picture.right, picture.bottom});
    }
    return BaselineRectFromEdits(picture, cut.bRightPage == 1 ? options.rightBoxes : options.leftBoxes);
}

CutOutcome CutEdgeClipFile(const std::string& path, const EdgeCutData& cut, const EdgeClipOptions& options,
                           EmptyCutPrompt& prompt) {
    return CutPictureFile(
        path, [&](const RECT& picture) { return EdgeClipCropRect(picture, cut, options); },
        [&](cv::Mat& src, const RECT& crop) {
            return EdgeClipInPlace(src, crop, options.bMiddleCut, options.bVerticalCut, cut.bRightPage == 1);
        },
        prompt, "CBatchEdgeClipping::CutPicture");
}

RECT ProCutFrameRect(const RECT& picture, const ProCutData& cut, const ProCutOptions& options) {
    // Any non-zero flag selects the own frame here, while the edge clip asks for exactly 1.
    if (cut.bIndividual != 0) {
        return FrameToSourceRect(cut.rcFrame, cut.rcView, SIZE{picture.right, picture.bottom});
    }
    return FrameFromBaselines(picture, options.boxes, options.bMarginMode);
}

CutOutcome CutProCutFile(const std::string& path, const ProCutData& cut, const ProCutOptions& options,
                         EmptyCutPrompt& prompt) {
    return CutPictureFile(
        path, [&](const RECT& picture) { return ProCutFrameRect(picture, cut, options); },
        [&](cv::Mat& src, const RECT& crop) { return ProCutInPlace(src, crop, options.bCutMode); }, prompt,
        "CProCutWindow::CutPicture");
}

std::vector<std::string> RunCutFiles(std::size_t count, const std::function<std::string(std::size_t)>& pathOf,
                                     const std::function<CutOutcome(std::size_t)>& cut, HWND notify,
                                     const std::atomic<bool>& stop) {
    std::vector<std::string> failed;
    const auto total = static_cast<LPARAM>(count);
    if (notify != nullptr) {
        ::PostMessage(notify, WM_BATCH_PROGRESS, 0, total);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The flag is read between files, so a cut already begun runs to its end.
        if (stop.load()) {
            break;
        }
        // Skipped and unchanged files count as progress but not as failures.
        if (cut(i) == CutOutcome::Failed) {
            failed.push_back(pathOf(i));
        }
        if (notify != nullptr) {
            ::PostMessage(notify, WM_BATCH_PROGRESS, static_cast<WPARAM>(i + 1), total);
        }
    }
    return failed;
}

std::string PositionText(const std::string& key, int current, int total) {
    return FillNumbers(TranslateText(key), {current, total});
}

std::string FailedFilesText(const std::vector<std::string>& failed) {
    return FailedFilesText(failed, "未能处理的文件（已保持原样）：%d");
}

std::string FailedFilesText(const std::vector<std::string>& failed, const std::string& headingKey) {
    std::string text = FillNumbers(TranslateText(headingKey), {static_cast<long long>(failed.size())});
    for (std::size_t i = 0; i < failed.size() && i < kFailedNamesShown; ++i) {
        text += "\n" + CPublicData::GetFileName(failed[i]);
    }
    // Ten failures show ten names and no dots; the eleventh adds the dots, while the heading still
    // gives the full count.
    if (failed.size() > kFailedNamesShown) {
        text += "\n……";
    }
    return text;
}
