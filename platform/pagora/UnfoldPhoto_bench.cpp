// Curved pages on ray-traced book photographs (8 and 16 MP, single pages and
// spreads, gutter shadow, lift, tilted camera): pages lost, corner error,
// straightness and time of the file-to-file calls the camera makes, beside
// Leptonica's dewarping of the same pages (handed the true page, platen
// painted white), and the tesseract program's reading of both against its
// reading of the flat page (where the program is installed).
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/pagora/BenchLeptonica.h"
#include "platform/pagora/BookPhoto.h"
#include "platform/pagora/Pagora.h"
#include "platform/pagora/PagoraBenchSupport.h"
#include "platform/pagora/UnfoldQuality.h"

#ifdef PG_HAVE_OCR_TESTPAGE
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/TestPage.h"
#endif

namespace {

using namespace pg::bench;
using pg::photo::Photo;
using pg::photo::PhotoSetup;

// One photograph to render and unfold. gutter, lift and tilt go unchanged into PhotoSetup, tilt in
// degrees; a spread counts as two expected pages, anything else as one.
struct Scene {
    const char* name;
    bool spread;
    float gutter, lift, tilt;
    cv::Size size;
};

// The order matters: a scene's position gives its seed (900 + index) and its rotation (index % 3 -
// 1, so -1, 0, 1, -1 and so on). A scene put in the middle changes the photos of all scenes after
// it, so add new ones at the end to keep results comparable. As listed, four single pages and five
// spreads make 14 expected pages.
const Scene kScenes[] = {
    {"flat page", false, 0.2f, 0.f, 3.f, {3264, 2448}},
    {"page, lift 0.1", false, 0.2f, 0.1f, 3.f, {3264, 2448}},
    {"page, lift 0.2", false, 0.3f, 0.2f, 3.f, {4608, 3456}},
    {"page, gutter 15 %, lift 0.1", false, 0.15f, 0.1f, 0.f, {4608, 3456}},
    {"spread, gutter 15 %", true, 0.15f, 0.1f, 2.f, {3264, 2448}},
    {"spread, gutter 30 %", true, 0.3f, 0.1f, 3.f, {3264, 2448}},
    {"spread, gutter 40 %", true, 0.4f, 0.1f, 0.f, {4608, 3456}},
    {"spread, gutter 15 %, lift 0.2", true, 0.15f, 0.2f, 0.f, {3264, 2448}},
    {"spread, gutter 30 %, lift 0.2", true, 0.3f, 0.2f, 3.f, {4608, 3456}},
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = OutPath(name);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// The upper of the two middle values for an even count. -1 marks an empty list, which no error
// rate can be, and the final comparison relies on that.
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs jobs on three threads (the tesseract program is run one core each).
void RunParallel(std::vector<std::function<void()>>& jobs) {
    // Shared by the workers: the atomic post-increment hands every job index to exactly one
    // thread, and a worker stops once its index reaches the end of the list.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 3; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++) jobs[i]();
        });
    // The jobs hold references to the caller's locals, so this must not return before the last one
    // has finished.
    for (auto& th : pool) th.join();
}

// Renders each scene, unfolds it through the public calls and measures the written files, then
// reads all collected pictures with the tesseract program in one batch at the end. Failures are
// counted and the run goes on, so one bad scene does not hide the others. Returns the report text
// with each goal marked met or MISSED.
std::string PhotoQuality() {
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 90;
    int expected = 0, lost = 0, failures = 0, splitMissing = 0;
    double worstCorner = 0, worstCornerPx = 0, worstLine = 0, ms = 0, leptWorstLine = 0;
    int leptFailures = 0, leptPages = 0;
#ifdef PG_HAVE_LEPTONICA
    setMsgSeverity(L_SEVERITY_NONE);
#endif
    // The three lists are matched by position: entry i is the same page in each. lepts holds an
    // empty name where dewarping failed, and stays empty as a whole in a build without Leptonica.
    std::vector<std::string> flats, ours, lepts;  // pictures for the tesseract program, page by page
    std::ostringstream rows;
    int index = 0;
    for (const Scene& sc : kScenes) {
        PhotoSetup s;
        s.size = sc.size;
        s.seed = 900 + std::uint64_t(index);
        s.spread = sc.spread;
        s.gutter = sc.gutter;
        s.lift = sc.lift;
        s.tiltDeg = sc.tilt;
        s.tiltSideDeg = sc.tilt * 0.4f;
        s.rotationDeg = float(index % 3) - 1.f;
        const Photo photo = pg::photo::TakePhoto(s);
        // The index moves on only here, after the seed and rotation have used it, so the number in
        // the file names matches the seed.
        const std::string tag = "photo" + std::to_string(index++);
        const std::string src = WriteBytes(tag + ".jpg", photo.jpeg);
        const int pages = sc.spread ? 2 : 1;
        expected += pages;
        std::string outs[2] = {OutPath(tag + "-o1.jpg"), OutPath(tag + "-o2.jpg")};
        // Files left by an earlier run would be counted as pages written by this one.
        for (const std::string& o : outs) std::filesystem::remove(o);
        // The clock covers the unfolding call alone; rendering the photo, the separate edge
        // detection and the measuring stay outside it.
        const auto t0 = std::chrono::steady_clock::now();
        const int rc =
            sc.spread ? PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, outs[0].c_str(), outs[1].c_str(), &p)
                      : PG_UnfoldPageByEdge_W(src.c_str(), nullptr, outs[0].c_str(), &p);
        ms += Ms(std::chrono::steady_clock::now() - t0);
        int got = 0;
        for (int k = 0; k < pages; ++k) got += std::filesystem::exists(outs[k]);
        if (rc != PG_OK) ++failures;
        // A split that finds a single page returns PG_OK with just the first file written, so the
        // return code alone would not show the missing page.
        if (rc == PG_OK && got < pages) ++splitMissing;  // reported as done with a page missing
        lost += pages - got;
        auto record = std::make_unique<EdgeAdjustRecord>();
        double sceneCorner = 0;
        // The unfolding call returns no outline, so the edges are detected again from the same
        // file to compare their corners with the true ones.
        if (PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()) == PG_OK) {
            const auto found = pg::photo::RecordCorners(*record, sc.spread);
            for (int k = 0; k < pages; ++k) {
                const float err = pg::photo::CornerDistance(found[std::size_t(k)], photo.pages[std::size_t(k)].corners);
                // Relative to the page diagonal, so that 8 and 16 MP photos compare: 40 px on a
                // 4000 px diagonal is 0.01, just within the goal. The worst pixel error is kept
                // separately and may come from another page.
                sceneCorner = std::max(sceneCorner, double(err / pg::photo::Diagonal(photo.pages[std::size_t(k)])));
                worstCornerPx = std::max(worstCornerPx, double(err));
            }
        } else {
            // No outline at all counts as an error of the full diagonal, which is sure to miss the
            // goal.
            sceneCorner = 1;
        }
        worstCorner = std::max(worstCorner, sceneCorner);
        double sceneLine = 0;
        const cv::Mat raster = photo.raster;
        for (int k = 0; k < pages; ++k) {
            const cv::Mat out = cv::imread(outs[k]);
            // A missing page is already in lost. Skipping it before any list is added to keeps the
            // three lists matched.
            if (out.empty()) continue;
            sceneLine = std::max(sceneLine, pg::unfold::MeasureBaselines(out).worst);
            // The flat raster of a spread holds both pages side by side at equal width, so page k
            // is the k-th equal strip.
            const int w = raster.cols / pages;
            const std::string flat = OutPath(tag + "-flat" + std::to_string(k) + ".png");
            cv::imwrite(flat, raster.colRange(k * w, (k + 1) * w));
            flats.push_back(flat);
            ours.push_back(outs[k]);
#ifdef PG_HAVE_LEPTONICA
            // Leptonica gets the true page alone, the platen painted white.
            const auto& truth = photo.pages[std::size_t(k)];
            std::vector<cv::Point> poly;
            for (const auto& q : truth.topEdge) poly.emplace_back(q);
            // The bottom edge is walked backwards so that the ring goes round the page; taken
            // forwards, it would cross itself and fill a bow tie.
            for (auto it = truth.bottomEdge.rbegin(); it != truth.bottomEdge.rend(); ++it) poly.emplace_back(*it);
            const cv::Rect box = cv::boundingRect(poly) & cv::Rect(0, 0, photo.image.cols, photo.image.rows);
            cv::Mat inside(photo.image.size(), CV_8U, cv::Scalar(0));
            cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(255));
            // Cloned because the white paint would otherwise go into the photo itself, which the
            // spread's second page still needs.
            cv::Mat clean = photo.image(box).clone();
            clean.setTo(cv::Scalar(255, 255, 255), ~inside(box));
            PIX* pix = ToPix(clean);
            PIX* dewarped = nullptr;
            ++leptPages;
            std::string lept;
            // Returns 0 on success. The threshold of 0 is unused because the next argument asks
            // for adaptive binarisation.
            if (dewarpSinglePage(pix, 0, 1, 1, 0, &dewarped, nullptr, 0) == 0 && dewarped) {
                const cv::Mat m = FromPix(dewarped);
                leptWorstLine = std::max(leptWorstLine, pg::unfold::MeasureBaselines(m).worst);
                lept = OutPath(tag + "-lept" + std::to_string(k) + ".png");
                cv::imwrite(lept, m);
            } else {
                ++leptFailures;
            }
            // Added even when empty, to keep the place of a failed page.
            lepts.push_back(lept);
            pixDestroy(&dewarped);
            pixDestroy(&pix);
#endif
        }
        worstLine = std::max(worstLine, sceneLine);
        char line[256];
        std::snprintf(line, sizeof line,
                      "    %-32s %2d MP  sag %.1f%%: rc %2d, %d of %d pages, corners %.2f%%, lines %.3f%%\n", sc.name,
                      int(std::lround(sc.size.area() / 1e6)), photo.pages[0].sag * 100, rc, got, pages,
                      sceneCorner * 100, sceneLine * 100);
        rows << line;
    }
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line,
                  "  %zu photos, %d pages: %d lost (goal 0), %d reported done with a page missing (goal 0) %s; %d "
                  "calls failed\n",
                  std::size(kScenes), expected, lost, splitMissing, lost == 0 && splitMissing == 0 ? "met" : "MISSED",
                  failures);
    out << line;
    std::snprintf(line, sizeof line, "  corners: worst %.2f%% of the page diagonal, %.0f px (goal <= 1%%) %s\n",
                  worstCorner * 100, worstCornerPx, worstCorner <= 0.01 ? "met" : "MISSED");
    out << line;
    std::snprintf(line, sizeof line,
                  "  worst text baseline after unfolding: %.3f%% of page height (goal <= 0.8%%) %s\n", worstLine * 100,
                  worstLine <= 0.008 ? "met" : "MISSED");
    out << line;
    std::snprintf(line, sizeof line, "  time per call (decode, find, flatten, encode): %.0f ms\n",
                  ms / double(std::size(kScenes)));
    out << line;
    out << rows.str();
#ifdef PG_HAVE_LEPTONICA
    std::snprintf(line, sizeof line,
                  "  Leptonica's dewarp on the same pages: %d of %d failed, worst baseline %.3f%% of page height\n",
                  leptFailures, leptPages, leptWorstLine * 100);
    out << line;
#endif
#ifdef PG_HAVE_OCR_TESTPAGE
    // The tesseract program's reading of the flat page is the truth both are read against.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    std::vector<std::string> texts[3];
    const std::vector<std::string>* lists[3] = {&flats, &ours, &lepts};
    std::vector<std::function<void()>> jobs;
    for (int l = 0; l < 3; ++l) {
        // Sized before any job runs, so that each job writes its own string and no lock is needed.
        texts[l].assign(lists[l]->size(), std::string());
        for (std::size_t i = 0; i < lists[l]->size(); ++i)
            jobs.push_back([&, l, i] {
                const std::string& pic = (*lists[l])[i];
                if (pic.empty()) return;
                const std::string base = pic + ".ocr";
                int rc = -1;
                fre::testing::RunProgram({"tesseract", pic, base, "-l", "eng", "txt"}, &rc);
                // The program adds .txt to the base name itself. After a failed run the text stays
                // empty.
                if (rc == 0) texts[l][i] = fre::testing::ReadFileText(base + ".txt");
            });
    }
    RunParallel(jobs);
    std::vector<double> oursCer, leptCer;
    bool program = false;
    for (std::size_t i = 0; i < flats.size(); ++i) {
        // Without a reading of the flat page there is no truth to compare with. If this holds for
        // every page, the program is reported as not installed.
        if (texts[0][i].empty()) continue;
        program = true;
        oursCer.push_back(fre::testing::CharacterErrorRate(texts[0][i], texts[1][i], false));
        if (!lepts.empty() && i < lepts.size())
            leptCer.push_back(lepts[i].empty() ? 1.0
                                               : fre::testing::CharacterErrorRate(texts[0][i], texts[2][i], false));
    }
    if (program) {
        const double a = Median(oursCer), b = Median(leptCer);
        std::snprintf(line, sizeof line,
                      "  tesseract program, median CER against its reading of the flat page: ours %.3f, Leptonica %.3f "
                      "(goal: ours no worse) %s\n",
                      a, b, b < 0 || a <= b ? "met" : "MISSED");
        out << line;
    } else {
        out << "  tesseract program not installed: no CER\n";
    }
#endif
    return out.str();
}
// The initialiser exists for its call, which hands PhotoQuality over under this title without main
// having to name it.
int q = AddQuality("curved pages on book photos", PhotoQuality);

}  // namespace
