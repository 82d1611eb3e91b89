// Speed figures of the two cut tools, each beside its floor, in one run:
// a book edge run over 50 pairs of 8 MP book pages against the sum of
// cutting each file alone and against decoding and encoding the same files;
// the batch cut in cut and in clear mode the same way; a run whose frame is
// the whole picture against that floor; showing a pair of the edge window
// against decoding its two pictures; one thumb drag step. Both tools run
// one worker, as they are meant to: there is no scaling figure. Every timed
// step is checked; a failed step ends the program with 1, a missed floor is
// printed as such. "--pairs N" makes the set smaller.
#include "batch/BatchCutJobs.h"
#include "batch/BatchEdgeClipping.h"
#include "batch/BatchWindowLaunch.h"
#include "canvas/ImageControlEx2.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/SliderExUI.h"
#include "platform/base/WholePicture.h"
#include "platform/book_scene/BookScene.h"
#include "platform/dui/UITesting.h"

#include <QImage>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counted up by Check and read once at the end of main. A failed step therefore leaves the later
// measurements running and shows up in the exit code.
int g_failures = 0;

// Failures go to stderr, while Report prints its figures on stdout, so the two can be redirected
// apart.
bool Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
    return ok;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The ratio is value / floor: 130 ms over a floor of 100 ms gives 1.30, which misses a limit of
// 1.05. A floor of 0 gives ratio 0 and counts as met. A miss is only printed; it does not touch
// g_failures.
void Report(const std::string& what, double value, double floor, double limit, const char* unit = "ms") {
    const double ratio = floor > 0 ? value / floor : 0;
    std::printf("%-58s %10.1f %s  floor %10.1f %s  ratio %5.2f  (at most %.2f)%s\n", what.c_str(), value, unit, floor,
                unit, ratio, limit, ratio <= limit ? "" : "  MISSED");
}

// The originals of the set and a working copy that every pass starts from.
struct PictureSet {
    fs::path originals;
    fs::path work;
    std::vector<std::string> names;

    // The cuts write their result over the file they read, so a pass without this copy would cut
    // pages that an earlier pass had already made smaller.
    void Restore() const {
        for (const std::string& name : names)
            fs::copy_file(originals / name, work / name, fs::copy_options::overwrite_existing);
    }
    std::string Work(std::size_t i) const { return (work / names[i]).string(); }
};

// Builds the originals, then the first working copy. Names are pushed L before R, so an even index
// is a left page and an odd index its right partner; FileRuns and WindowFigures rely on that
// order.
PictureSet MakeSet(const fs::path& root, int pairs) {
    PictureSet set;
    set.originals = root / "originals";
    set.work = root / "work";
    fs::create_directories(set.originals);
    fs::create_directories(set.work);
    // Four book pages of 2448 x 3264 (8 MP), written once each and copied.
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < 4; ++i) {
        yp::book_scene::SceneSetup setup;
        setup.size = cv::Size(2448, 3264);
        // The four pages get the seeds 11 to 14, so they are set up differently from one another
        // but the same way in each run of the program.
        setup.seed = 11 + static_cast<std::uint64_t>(i);
        setup.pageFill = 0.95f;
        setup.masks = false;
        const cv::Mat image = yp::book_scene::MakeScene(setup).image;
        std::vector<unsigned char> jpeg;
        // The 300 dpi mark is put into the encoded bytes because CheckSize later wants to find it
        // again in the cut files.
        Check(cv::imencode(".jpg", image, jpeg) && SetJpegDpiInBuffer(jpeg, 300), "page encoded");
        pages.push_back(std::move(jpeg));
    }
    for (int p = 0; p < pairs; ++p) {
        for (const char* side : {"L", "R"}) {
            const std::string name = "B" + std::to_string(1000 + p) + side + ".jpg";
            // Pair p takes pages 2p and 2p + 1, modulo 4: pair 0 gets pages 0 and 1, pair 1 gets 2
            // and 3, pair 2 starts again at 0.
            const auto& bytes = pages[static_cast<std::size_t>(p * 2 + (side[0] == 'R')) % pages.size()];
            std::FILE* f = std::fopen((set.originals / name).c_str(), "wb");
            // A file that could not be opened fails here without reaching fwrite, and the close
            // below is skipped for it.
            Check(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "page written");
            if (f) std::fclose(f);
            set.names.push_back(name);
        }
    }
    set.Restore();
    return set;
}

// List entry i is file i of the set, which lets WindowFigures pass plain numbers as list indexes.
// The lock is held over the whole refill so that no other holder sees a half-filled list.
void FillFileList(const PictureSet& set) {
    std::lock_guard<std::recursive_mutex> lock(FileListLock());
    g_vecFileList.clear();
    for (std::size_t i = 0; i < set.names.size(); ++i) {
        ImageUnitCells cell;
        cell.strFilePath = set.Work(i);
        // With a size stored in the record the window need not read the JPEG header. It is the
        // size of the originals, so the working files must be restored before the window opens.
        cell.nWidth = 2448;
        cell.nHeight = 3264;
        g_vecFileList.push_back(cell);
    }
}

// One pass that decodes each working file and encodes it into memory, with nothing written to
// disk. It must run on uncut files, so main calls it straight after MakeSet.
double DecodeEncodeFloor(const PictureSet& set) {
    const auto a = Clock::now();
    for (std::size_t i = 0; i < set.names.size(); ++i) {
        cv::Mat m;
        std::string why;
        std::vector<unsigned char> out;
        Check(yp::base::ReadWholePicture(set.Work(i), m, &why) && cv::imencode(".jpg", m, out) && !out.empty(),
              "floor step");
    }
    return Ms(a, Clock::now());
}

// The cut of file i and the check of its result.
using CutOne = std::function<CutOutcome(std::size_t)>;

// Adds up the time of the cuts alone. The restore, the outcome check and its message lie outside
// the clock.
double SumAlone(const PictureSet& set, const CutOne& cut, CutOutcome expected) {
    set.Restore();
    double sum = 0;
    for (std::size_t i = 0; i < set.names.size(); ++i) {
        const auto a = Clock::now();
        const CutOutcome outcome = cut(i);
        sum += Ms(a, Clock::now());
        Check(outcome == expected, "cut alone " + set.names[i]);
    }
    return sum;
}

// Times the same cuts driven by RunCutFiles, so the difference from SumAlone is what the run
// itself adds per file. It leaves its results in the working folder, where CheckSize looks at
// them.
double WholeRun(const PictureSet& set, const CutOne& cut, CutOutcome expected) {
    set.Restore();
    std::atomic<bool> stop{false};
    // Sized before the run, so that the callback only assigns to slot i; the slots are compared
    // after the clock has stopped.
    std::vector<CutOutcome> outcomes(set.names.size());
    const auto a = Clock::now();
    const auto failed = RunCutFiles(
        set.names.size(), [&](std::size_t i) { return set.Work(i); },
        [&](std::size_t i) { return outcomes[i] = cut(i); }, nullptr, stop);
    const double ms = Ms(a, Clock::now());
    Check(failed.empty(), "run without failures");
    for (CutOutcome o : outcomes) Check(o == expected, "run outcome");
    return ms;
}

// Looks at file 0 only, a left page, as it was left by the last run. Another Restore before this
// call would make it measure an original.
void CheckSize(const PictureSet& set, cv::Size size, const std::string& what) {
    int w = 0;
    int h = 0;
    Check(ReadJpegHeaderSize(set.Work(0), &w, &h) && cv::Size(w, h) == size, what + " result size");
    int dpi = 0;
    Check(GetYelkJpegDpi(set.Work(0), &dpi) && dpi == 300, what + " resolution kept");
}

void FileRuns(const PictureSet& set, double floor) {
    EdgeClipOptions edge;
    edge.bMiddleCut = true;
    edge.bVerticalCut = true;
    // Both lists follow the order the window uses for its boxes: outer edge, gutter edge, top,
    // bottom. The top and bottom boxes are shared, so they appear in both with equal text.
    edge.leftBoxes = {
        {"EditL_Left", "2200"}, {"EditL_Right", "60"}, {"EditVerCut_Top", "80"}, {"EditVerCut_Bottom", "80"}};
    edge.rightBoxes = {
        {"EditR_Right", "2260"}, {"EditR_Left", "60"}, {"EditVerCut_Top", "80"}, {"EditVerCut_Bottom", "80"}};
    EmptyCutPrompt never(nullptr);
    // Default-built cut data, the same value the window gives a pair before anything is dragged on
    // it.
    const EdgeCutDatas sides;
    // Odd indexes are right pages and need the right-hand boxes, hence the choice by i % 2.
    const CutOne edgeCut = [&](std::size_t i) {
        return CutEdgeClipFile(set.Work(i), i % 2 ? sides.right : sides.left, edge, never);
    };
    const double edgeAlone = SumAlone(set, edgeCut, CutOutcome::Written);
    const double edgeRun = WholeRun(set, edgeCut, CutOutcome::Written);
    // For the left page the boxes work out as 2200 - 60 = 2140 wide and 3264 - 80 - 80 = 3104
    // high.
    CheckSize(set, cv::Size(2140, 3104), "book edge");
    // At most 5 % may be added by the run over the lone cuts. The next figure allows 30 % over
    // plain decoding and encoding.
    Report("book edge run vs each file alone", edgeRun, edgeAlone, 1.05);
    Report("book edge run vs decode + encode", edgeRun, floor, 1.3);

    for (bool cutMode : {true, false}) {
        ProCutOptions options;
        options.boxes = {
            {"Edit_left_up", "100"}, {"Edit_left_down", "100"}, {"Edit_left_left", "120"}, {"Edit_left_right", "120"}};
        options.bCutMode = cutMode;
        const ProCutData none;
        const CutOne cut = [&](std::size_t i) { return CutProCutFile(set.Work(i), none, options, never); };
        const double alone = SumAlone(set, cut, CutOutcome::Written);
        const double run = WholeRun(set, cut, CutOutcome::Written);
        // Cutting takes the margins off: 2448 - 120 - 120 = 2208 and 3264 - 100 - 100 = 3064.
        // Clearing leaves the picture at its full 2448 x 3264.
        CheckSize(set, cutMode ? cv::Size(2208, 3064) : cv::Size(2448, 3264), cutMode ? "batch cut" : "batch clear");
        const std::string mode = cutMode ? "batch cut (cut)" : "batch cut (clear)";
        Report(mode + " run vs each file alone", run, alone, 1.05);
        Report(mode + " run vs decode + encode", run, floor, 1.3);
    }

    // Four zeros make the frame the whole picture, so the expected outcome is Unchanged rather
    // than Written.
    ProCutOptions whole;
    whole.boxes = {{"Edit_left_up", "0"}, {"Edit_left_down", "0"}, {"Edit_left_left", "0"}, {"Edit_left_right", "0"}};
    const ProCutData none;
    const CutOne keep = [&](std::size_t i) { return CutProCutFile(set.Work(i), none, whole, never); };
    const double wholeRun = WholeRun(set, keep, CutOutcome::Unchanged);
    // A tenth of the floor is the limit here, which leaves no room for decoding and encoding each
    // picture again.
    Report("whole-picture frame run vs decode + encode", wholeRun, floor, 0.1);
}

// The edge window over the set: the time from a "next" click until the pair
// is shown, against decoding its two pictures; one thumb drag step.
void WindowFigures(const PictureSet& set) {
    // The records filled in next claim 2448 x 3264, so the files have to be back at that size.
    set.Restore();
    FillFileList(set);
    std::vector<int> indexes;
    // At most 8 files, that is 4 pairs and 3 "next" clicks. With one pair there is nothing to
    // click and the showing time stays 0.
    for (std::size_t i = 0; i < set.names.size() && i < 8; ++i) indexes.push_back(static_cast<int>(i));
    CBatchEdgeClipping window(indexes);
    double showMs = 0;
    double decodeMs = 0;
    double stepMs = 0;
    // Queued before the window is opened below and run while its message loop is going. The
    // results come back through the captured locals, which are read after the window has closed.
    DuiTest::Later([&] {
        const HWND h = window.GetHWND();
        Check(DuiTest::PumpUntil([&] { return window.GetPreview(false) && !window.IsPageLoading(); }, 10000),
              "first pair shown");
        std::vector<double> shows;
        // Starts at 1 because page 0 was loaded by opening the window and is not part of the
        // figure.
        for (int page = 1; page < static_cast<int>(window.GetBookPages().size()); ++page) {
            const auto a = Clock::now();
            DuiTest::Click(h, "ProCut_Nextview");
            Check(DuiTest::PumpUntil([&] { return !window.IsPageLoading(); }, 10000), "pair shown");
            shows.push_back(Ms(a, Clock::now()));
            Check(window.GetCurrentPage() == page && window.GetPreview(true)->GetViewImageWidth() > 0, "pair on show");
        }
        std::sort(shows.begin(), shows.end());
        // The median, so one slow page does not decide the figure: of 3 values it is index 1. An
        // even count takes the upper of the middle two.
        showMs = shows.empty() ? 0 : shows[shows.size() / 2];
        const auto a = Clock::now();
        // Files 0 and 1 are the two sides of the first pair, decoded one after the other.
        for (int i = 0; i < 2; ++i) {
            cv::Mat m;
            std::string why;
            Check(yp::base::ReadWholePicture(set.Work(static_cast<std::size_t>(i)), m, &why), "pair decode");
        }
        decodeMs = Ms(a, Clock::now());
        // Forty drag steps of the left page's gutter thumb, each as the
        // slider reports it while the mouse moves, with the window repainted.
        DuiTest::Click(h, "chkMiddleCut");
        // The gutter thumb of the left page is the slider's second value. It can be moved only
        // while chkMiddleCut is on; otherwise ParkUncheckedThumbs would put it back to the maximum
        // on each step.
        auto* hor = static_cast<CSliderExUI*>(DuiTest::Find(h, "slidexHorLeft")->GetInterface("SliderEx"));
        CPaintManagerUI* pm = DuiTest::GetManager(h);
        std::vector<double> steps;
        const int before = hor->GetValue1();
        for (int i = 1; i <= 40; ++i) {
            const auto s = Clock::now();
            // Counted from the starting value, not from the last step: 40 steps of 2 end 80 slider
            // units to the left.
            hor->SetValue1(before - 2 * i);
            // Sent as a mouse move and not as a button release, so OnThumbMoved does not open its
            // question about the baseline, which would halt the loop.
            pm->SendNotify(hor, DUI_MSGTYPE_VALUECHANGED, UIEVENT_MOUSEMOVE);
            Check(!DuiTest::Render(h).isNull(), "window repainted");  // the step ends when it shows
            steps.push_back(Ms(s, Clock::now()));
        }
        Check(hor->GetValue1() < before, "thumb moved");
        Check(DuiTest::TextOf(h, "EditL_Right") != "0", "gutter box follows the thumb");
        std::sort(steps.begin(), steps.end());
        stepMs = steps[steps.size() / 2];
        // Ends the loop that OpenBatchWindow is running, which lets WindowFigures go on to print.
        window.Close(2);
    });
    OpenBatchWindow(window, nullptr, "书籍裁叠边");
    Report("showing a pair vs decoding its two pictures", showMs, decodeMs, 1.3);
    // This limit is a fixed time and has no floor beside it, so it does not go through Report.
    std::printf("%-58s %10.2f ms  (under 5 ms)%s\n", "one thumb drag step", stepMs, stepMs < 5 ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 50;
    // The bound i + 1 < argc ignores a trailing "--pairs" without a number. Text that atoi reads
    // as 0, and negative numbers, become 1 pair.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
    DuiTest::EnsureApplication();
    const char* bin = std::getenv("YP_BIN_DIR");
    const fs::path binDir = fs::absolute(bin ? bin : "bin");
    WorkingFolders.m_strProgramDir = binDir.string() + "/";
    g_strLanguage = "zho";
    CPaintManagerUI::SetResourcePath((binDir / "skin" / "Language_ZHO").string().c_str());
    // The edge window hands the address of this variable to its base class when it is built, so it
    // gets its value beforehand.
    g_nShowEdgeClippingDetail = 0;
    // The process id in the name keeps two benches running at once out of each other's files.
    const fs::path root = fs::temp_directory_path() / ("yp-cut-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    g_LogWriter.Init((root / "log").string() + "/");
    const PictureSet set = MakeSet(root, pairs);
    std::printf("%d pairs of 2448 x 3264 book pages, one worker\n", pairs);
    const double floor = DecodeEncodeFloor(set);
    FileRuns(set, floor);
    WindowFigures(set);
    // The log lies inside the folder that is removed next, so it is closed first.
    g_LogWriter.Close();
    // With an error code the removal does not throw, and a folder that cannot be deleted leaves
    // the exit code alone.
    std::error_code ec;
    fs::remove_all(root, ec);
    return g_failures == 0 ? 0 : 1;
}
