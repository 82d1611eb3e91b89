// The batch tools on book-scene pictures: each tool over all files on one
// worker (or its thread-pool groups) against the sum of its single-file
// operation run alone, beside the floor of a JPEG decode and encode of the
// same files; page standardisation in 1, 2 and 3 groups; a preview window
// opened on many checked pictures and one preview step. Prints each ratio
// beside its bound; exits non-zero when a result is wrong or a bound is
// missed. YP_BENCH_FILES (default 100) and YP_BENCH_SIDE (default 3264, the
// long side of an 8 MP picture) size the run; YP_BENCH_ONLY (say
// "rotate,flip") picks sections of rotate, flip, standardise, contrast,
// erase, holes, colour, groups, window.
#include "batch/BatchCutJobs.h"
#include "batch/BatchWindowTestSupport.h"
#include "batch/ColorModeBatch.h"
#include "batch/FlipWork.h"
#include "batch/HueContrastWindow.h"
#include "batch/InProcessAlgorithms.h"
#include "batch/StandardPage.h"
#include "canvas/CanvasBenchSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/PropertyAdjust.h"
#include "canvas/WholePicture.h"
#include "core/BatchSplit.h"
#include "core/QueueWork.h"
#include "platform/base/FileReplace.h"
#include "platform/book_scene/BookScene.h"
#include "platform/fotrik/Fotrik.h"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using canvas_bench::Check;
using canvas_bench::Clock;
using canvas_bench::Ms;
using canvas_bench::Wanted;
namespace fs = std::filesystem;

// Unset, non-numeric, zero and negative values all give the fallback: with YP_BENCH_FILES set to
// "0" or "abc" the run still uses 100 files.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// paths[i] is the working file that the operations rewrite, originals[i] the source it is restored
// from. Restore indexes both lists with the same i, so they must be equally long; several pages
// may share one original.
struct Files {
    std::vector<std::string> paths;
    std::vector<std::string> originals;
    void Restore() const {
        for (std::size_t i = 0; i < paths.size(); ++i) yp::base::CopyFileAtomically(originals[i], paths[i]);
    }
};

// Draws at most four different scenes and spreads them over the pages in turn, which keeps the
// set-up short for a large count: with 100 files, page5 is a copy of original1 (5 % 4).
Files MakeFiles(const fs::path& dir, int count, int side) {
    Files files;
    const int distinct = std::min(count, 4);
    for (int i = 0; i < distinct; ++i) {
        yp::book_scene::SceneSetup s;
        s.size = cv::Size(side, side * 3 / 4);
        s.seed = static_cast<std::uint64_t>(i + 1);
        s.holes = 2;
        s.handwriting = true;
        s.masks = false;
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", yp::book_scene::MakeScene(s).image, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
        const std::string original = (dir / ("original" + std::to_string(i) + ".jpg")).string();
        WriteJpegAtomically(original, bytes, 300);
        files.originals.push_back(original);
    }
    for (int i = 0; i < count; ++i) {
        files.paths.push_back((dir / ("page" + std::to_string(i) + ".jpg")).string());
        files.originals.push_back(files.originals[static_cast<std::size_t>(i % distinct)]);
    }
    // Drops the pool entries at the front, leaving one original for each page, with originals[i]
    // the source of paths[i].
    files.originals.erase(files.originals.begin(), files.originals.begin() + distinct);
    files.Restore();
    return files;
}

using FileOp = std::function<bool(std::size_t i)>;

// Sum of the operation on each file alone.
double SingleSum(const Files& files, const FileOp& op, const std::string& name) {
    // The operations rewrite their files in place, so without this the result of an earlier
    // measurement would be the input of this one.
    files.Restore();
    double total = 0;
    for (std::size_t i = 0; i < files.paths.size(); ++i) {
        const auto t0 = Clock::now();
        const bool ok = op(i);
        // The time is taken before the check, which keeps the building of its message out of the
        // sum.
        total += Ms(t0, Clock::now());
        Check(ok, name + " alone on " + files.paths[i]);
    }
    return total;
}

// The windows' worker loop over all files.
double OnWorker(const Files& files, const FileOp& op, const std::string& name) {
    files.Restore();
    // Stays false for the whole run, so nothing asks the loop to end early.
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    // The span includes starting and joining the thread, so the worker is charged for both when it
    // is held against the single-file sum.
    const auto t0 = Clock::now();
    std::thread worker([&] {
        RunCutFiles(
            files.paths.size(), [&](std::size_t i) { return files.paths[i]; },
            [&](std::size_t i) {
                // The loop is told Written whatever happened; a failure shows only in the counter,
                // which is read after the join.
                if (!op(i)) ++failed;
                return CutOutcome::Written;
            },
            nullptr, stop);
    });
    worker.join();
    const double ms = Ms(t0, Clock::now());
    Check(failed == 0, name + " on the worker");
    return ms;
}

// Thread-pool groups as the group windows run them, the messages served here.
double InGroups(const Files& files, BatchItemCallback callback, std::vector<void*> items, int groups) {
    files.Restore();
    std::atomic<bool> allDone{false};
    BatchRecordList records;
    // Both kinds of message go to this handle, but only the group message matters here: the wait
    // ends when MarkBatchGroupDone returns true. The handler runs on this thread, from the
    // dispatch loop below.
    const HWND relay = ::RegisterWindowHandle([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        if (msg == WM_BATCH_GROUP_DONE && MarkBatchGroupDone(records, wParam)) allDone = true;
        return 0;
    });
    const auto t0 = Clock::now();
    // The items are bare pointers to the caller's records, which must stay alive and in place
    // until the wait below is over.
    SplitBatchIntoWorkItems(&records, std::move(items), relay, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE, callback,
                            static_cast<uint8_t>(groups));
    // GetMessage sleeps until something arrives instead of spinning. The flag is tested before
    // each call, so once the handler has set it the loop does not block for a message that may not
    // come.
    MSG msg;
    while (!allDone && ::GetMessage(&msg, nullptr, 0, 0) > 0) ::DispatchMessage(&msg);
    const double ms = Ms(t0, Clock::now());
    // Freed only after the wait, because the handler marks finished groups in these records; the
    // clock has already been read, so this clean-up does not count.
    FreeBatchRecords(records);
    ::UnregisterWindowHandle(relay);
    return ms;
}

// Assigning a cv::Mat shares the pixels instead of copying them, so handing the picture out adds
// next to nothing to a timed decode. Callers must look at the result before using the picture.
bool Decoded(const std::string& path, cv::Mat* out = nullptr) {
    cv::Mat m;
    std::string why;
    const bool ok = ReadWholePicture(path, m, &why);
    if (out) *out = m;
    return ok;
}

// With atMost the ratio is a cost that must stay under the bound; without it, a speed-up that must
// reach it. For example, 105 ms against 100 ms gives 1.05 and just meets a bound of 1.05. A zero
// reference gives ratio 0 instead of a division by zero.
void Report(const char* what, double ms, double against, double bound, bool atMost = true) {
    const double ratio = against > 0 ? ms / against : 0;
    const bool ok = atMost ? ratio <= bound : ratio >= bound;
    std::printf("%-44s %9.1f ms  ratio %5.2f  (%s %.2f)%s\n", what, ms, ratio, atMost ? "<=" : ">=", bound,
                ok ? "" : "  MISSED");
    Check(ok, what);
}

}  // namespace

int main() {
    const int count = EnvInt("YP_BENCH_FILES", 100);
    const int side = EnvInt("YP_BENCH_SIDE", 3264);
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("yp-batch-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%d pictures of %d x %d, %u cores\n", count, side, side * 3 / 4, std::thread::hardware_concurrency());
    const Files files = MakeFiles(dir, count, side);
    // One blank record for each file, so that the file indexes 0 to count - 1 handed to the tools
    // exist in the list.
    g_vecFileList.assign(files.paths.size(), ImageUnitCells{});

    // The floor: decode and encode each file.
    const double floor = SingleSum(
        files,
        [&](std::size_t i) {
            cv::Mat m;
            std::vector<unsigned char> bytes;
            // The chain stops at the first step that fails. No quality is passed, so OpenCV's
            // default of 95 applies, the same value the step-by-step turn below encodes with.
            return Decoded(files.paths[i], &m) && cv::imencode(".jpg", m, bytes) &&
                   WriteJpegAtomically(files.paths[i], std::move(bytes), 300);
        },
        "decode and encode");
    std::printf("%-44s %9.1f ms\n", "floor: decode + encode", floor);

    // key is matched against the requested sections. againstFloor marks the tools that are also
    // measured against plain decoding and encoding, not just against their own single-file time.
    struct Tool {
        const char* key;
        const char* name;
        FileOp op;
        bool againstFloor;
    };
    // Builds a new record from the file's index on each call. The longer paper side goes into the
    // width because the scenes are landscape too, side by three quarters of side.
    auto record = [&](std::size_t i) {
        StandardThreadParam r;
        r.strSource = files.paths[i];
        r.page.nPageWidth = static_cast<uint32_t>(PaperPixels(297, 300));
        r.page.nPageHeight = static_cast<uint32_t>(PaperPixels(210, 300));
        r.page.nFitMode = 1;
        r.page.nHAlign = r.page.nVAlign = 1;
        r.nDpi = 300;
        r.nFileIndex = static_cast<int>(i);
        return r;
    };
    const Tool tools[] = {
        {"rotate", "rotate (quarter left)",
         [&](std::size_t i) {
             return FlipFile(files.paths[i], kFlipTurnLeft, 95, static_cast<int>(i)) == CutOutcome::Written;
         },
         true},
        {"flip", "flip (left-right)",
         [&](std::size_t i) {
             return FlipFile(files.paths[i], kFlipMirror, 95, static_cast<int>(i)) == CutOutcome::Written;
         },
         true},
        {"standardise", "standardise (A4 landscape, 300 dpi)",
         [&](std::size_t i) {
             // StandardizeFile takes its record by non-const reference, so the temporary needs a
             // name.
             StandardThreadParam r = record(i);
             return StandardizeFile(r) == CutOutcome::Written;
         },
         true},
        {"contrast", "contrast +3",
         [&](std::size_t i) {
             return ImageControlEx2::BatchImgPropertyAdjust(files.paths[i], files.paths[i], 0, 130, 0, 1);
         },
         false},
        {"erase", "handwriting erase",
         [&](std::size_t i) { return HandwrittenErase(files.paths[i].c_str(), files.paths[i].c_str(), 1) == 0; },
         false},
        {"holes", "hole fill",
         [&](std::size_t i) { return HoleFill(files.paths[i].c_str(), files.paths[i].c_str(), 10, 300) == 0; }, false},
    };
    // Both measurements restore the files first and so start from equal input. The worker may take
    // 5 % longer than the single runs: 10,000 ms alone allows 10,500 ms. A tool judged against the
    // floor may cost 1.3 times as much as it.
    for (const Tool& t : tools) {
        if (!Wanted(t.key)) continue;
        const double alone = SingleSum(files, t.op, t.name);
        const double worker = OnWorker(files, t.op, t.name);
        Report((std::string(t.name) + ": worker / alone").c_str(), worker, alone, 1.05);
        if (t.againstFloor) Report((std::string(t.name) + ": alone / floor").c_str(), alone, floor, 1.3);
    }

    // Where the time of one turned file goes, each step summed over the files.
    if (Wanted("rotate")) {
        files.Restore();
        double read = 0, turn = 0, encode = 0, resolution = 0, write = 0;
        cv::Mat picture, turned;
        for (const std::string& path : files.paths) {
            // The two stamps take turns, the end of one step being the start of the next: reading
            // runs from t0 to t1, turning from t1 to the new t0, encoding from there to the new
            // t1. No gap is left between steps, so the checks are counted with the step they
            // belong to.
            auto t0 = Clock::now();
            Check(Decoded(path, &picture), "read " + path);
            auto t1 = Clock::now();
            read += Ms(t0, t1);
            Check(RotateBasic(picture, turned, kFotrikTurnLeft), "turned");
            t0 = Clock::now();
            turn += Ms(t1, t0);
            // Declared inside the loop because the write at its end moves the buffer away.
            std::vector<unsigned char> bytes;
            Check(cv::imencode(".jpg", turned, bytes, {cv::IMWRITE_JPEG_QUALITY, 95}), "encoded");
            t1 = Clock::now();
            encode += Ms(t0, t1);
            int dpi = 0;
            // MakeFiles wrote 300 into the originals. The value read here is the one passed on to
            // the rewrite, as a turned file has to keep its resolution.
            Check(GetMyExifInfo(path, &dpi) && dpi == 300, "resolution read");
            t0 = Clock::now();
            resolution += Ms(t1, t0);
            Check(WriteJpegAtomically(path, std::move(bytes), dpi), "written");
            write += Ms(t0, Clock::now());
        }
        // These lines only show how the time divides; no bound is tested on them.
        for (const auto& [what, ms] : {std::pair<const char*, double>{"read and decode", read},
                                       {"turn", turn},
                                       {"encode", encode},
                                       {"resolution read", resolution},
                                       {"safe rewrite", write}})
            std::printf("rotate step: %-31s %9.1f ms  (%4.2f of the floor)\n", what, ms, ms / floor);
    }

    // Colour mode: one group, as its window runs it.
    if (Wanted("colour")) {
        std::vector<ColorModeRecord> records;
        for (std::size_t i = 0; i < files.paths.size(); ++i) {
            ColorModeRecord r;
            // Reads the original and writes the working page, so the single pass and the group
            // pass convert the same input.
            r.strSource = files.originals[i];
            r.strOutput = files.paths[i];
            r.nFileIndex = static_cast<int>(i);
            r.nColorMode = 4;
            records.push_back(r);
        }
        const double alone = SingleSum(
            files, [&](std::size_t i) { return ConvertColorModeFile(records[i]) == CutOutcome::Written; },
            "colour mode");
        // The pointers are taken only after records is complete, since a later push_back could
        // move its elements and leave them dangling.
        std::vector<void*> items;
        for (ColorModeRecord& r : records) items.push_back(&r);
        const double group = InGroups(
            files,
            [](void* r) {
                // The returned 0 says nothing about success; the result is left in the record's
                // outcome, which is checked after the group has ended.
                ConvertColorModeFile(*static_cast<ColorModeRecord*>(r));
                return 0;
            },
            items, 1);
        for (const ColorModeRecord& r : records) Check(r.outcome == CutOutcome::Written, "colour mode in its group");
        Report("colour mode (grey): one group / alone", group, alone, 1.05);
    }

    // Standardisation in 1, 2 and 3 groups.
    if (Wanted("groups")) {
        std::vector<StandardThreadParam> records;
        for (std::size_t i = 0; i < files.paths.size(); ++i) records.push_back(record(i));
        // Indexed by the number of groups, so entry 0 stays unused.
        double byGroups[4] = {};
        for (int groups = 1; groups <= 3; ++groups) {
            std::vector<void*> items;
            for (StandardThreadParam& r : records) items.push_back(&r);
            byGroups[groups] = InGroups(
                files,
                [](void* r) {
                    StandardizeFile(*static_cast<StandardThreadParam*>(r));
                    return 0;
                },
                items, groups);
            for (const StandardThreadParam& r : records) Check(r.outcome == CutOutcome::Written, "standardised");
            std::printf("%-44s %9.1f ms\n", ("standardise in " + std::to_string(groups) + " group(s)").c_str(),
                        byGroups[groups]);
        }
        // One group's time is divided by that of three, so the ratio is the speed-up: 3000 ms in
        // one group needs 1250 ms or less in three to reach 2.4. A core count reported as 0,
        // meaning unknown, also leaves it unjudged.
        if (std::thread::hardware_concurrency() >= 4)
            Report("standardise: speed-up of 3 groups over 1", byGroups[1], byGroups[3], 2.4, false);
        else
            std::printf("standardise speed-up not judged: fewer than 4 cores\n");
    }

    // A window on many checked pictures decodes only the one on show.
    if (Wanted("window")) {
        DuiTest::EnsureApplication();
        WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
        ui_test::Language zho("zho");
        // Declared before the window, which keeps a pointer to it, and therefore destroyed after
        // it.
        batch_test::FakeHost host;
        // The list has 1000 entries however few files exist, the index wrapping round: with 100
        // files, entry 250 names file 50.
        for (int i = 0; i < 1000; ++i)
            host.checked.push_back({files.paths[static_cast<std::size_t>(i) % files.paths.size()], i});
        const auto d0 = Clock::now();
        cv::Mat decoded;
        Check(Decoded(files.paths[0], &decoded), "decode");
        const double decode = Ms(d0, Clock::now());
        CHueContrastWindow window("HueContrastDialog.xml", &host);
        const auto t0 = Clock::now();
        // Created without the modal loop, so control comes back here and the clock can stop after
        // the first rendering.
        window.Create(nullptr, "bench", kBatchWindowStyle, WS_EX_WINDOWEDGE);
        DuiTest::Render(window.GetHWND());
        const double open = Ms(t0, Clock::now());
        Check(window.GetPreview() && !window.GetPreview()->SourceImage().empty(), "preview shown");
        // Allows 1.3 decodes plus a fixed 150 ms, expressed in decodes: when one takes 100 ms the
        // bound is 1.3 + 1.5 = 2.8, or 280 ms. The max keeps the quotient bounded when a decode
        // takes under 1 ms.
        Report("window on 1000 pictures: open / one decode", open, decode, 1.3 + 150.0 / std::max(decode, 1.0));
        // One step: the next picture loaded and adjusted at display size.
        DuiTest::Click(window.GetHWND(), "sliderContrastR");
        // The clock starts after the contrast click, so only the step to the next picture and its
        // rendering are timed.
        const auto s0 = Clock::now();
        DuiTest::Click(window.GetHWND(), "HueContrast_Nextview");
        DuiTest::Render(window.GetHWND());
        const double step = Ms(s0, Clock::now());
        cv::Mat out;
        PropertyAdjustSettings s;
        s.contrast = 110;
        const auto a0 = Clock::now();
        Check(Decoded(files.paths[1], &decoded), "decode");
        // Uses the preview's own scale, so that the reference adjusts the picture at the scale the
        // window shows it.
        AdjustPictureProperties(decoded, out, s, window.GetPreview()->GetScale());
        const double alone = Ms(a0, Clock::now());
        Report("preview step / decode + adjustment", step, alone, 1.3);
        ::DestroyWindow(window.GetHWND());
    }
    fs::remove_all(dir);
    // The exit code comes from the failures counted over the whole run, so a miss in an early
    // section still shows here.
    return canvas_bench::g_failures == 0 ? 0 : 1;
}
