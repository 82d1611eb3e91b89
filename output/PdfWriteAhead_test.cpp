/*
 * Exercises the thread pool, the picture queue built on it and the one-PDF export, largely with
 * JPEGs of seeded noise made on the spot. The check shared among threads is compared with the one
 * walk over whole and damaged pictures, and each picture's bytes are then looked for in a saved
 * PDF. The queue and the pool are driven with small callbacks that count their calls, so order,
 * look-ahead and exceptions can be tested without real pictures. Pool threads touch those
 * counters, so they are atomic or locked and outlive the queue. The last test grows one document
 * past 40 MiB.
 */
#include "output/PdfWriteAhead.h"

#include "core/LogWriter.h"
#include "output/OutputTestSupport.h"
#include "output/QuickPdfExport.h"
#include "testing/PdfaChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using yp::output_test::Quote;
using yp::output_test::RunTool;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

// A noisy picture, so its scan holds enough data to be walked in parts.
std::string NoisyJpeg(int w, int h, bool grey, std::vector<int> params = {}) {
    cv::Mat m(h, w, grey ? CV_8UC1 : CV_8UC3);
    // The seed is fixed, so calls with the same size and colour encode the same pixels: the whole,
    // restart and progressive cases differ only in how they are coded.
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    // imencode reads the list as pairs of id and value, so a caller must pass whole pairs for the
    // quality to land on an id.
    params.insert(params.end(), {cv::IMWRITE_JPEG_QUALITY, 90});
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", m, bytes, params);
    return std::string(bytes.begin(), bytes.end());
}

// The log's lines without their times.
std::string LogLines(const fs::path& folder) {
    std::string text;
    for (const auto& e : fs::directory_iterator(folder)) text += ReadFile(e.path());
    // Cuts stamps such as 12:34:56:789- because they differ from run to run, while the texts are
    // compared whole.
    return std::regex_replace(text, std::regex("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d-"), "");
}

// The check shared among parts gives every picture the verdict, the bytes,
// the size and the log line of the one walk.
TEST(PdfWriteAhead, SharedCheckKeepsEveryVerdict) {
    const auto dir = MakeTempDir();
    const std::string colour = NoisyJpeg(1200, 900, false);
    const std::size_t n = colour.size();
    // The damage below is placed by fractions of n and is meant to fall inside a long scan, so a
    // picture that compressed too well ends the test here.
    ASSERT_GT(n, 512u * 1024);
    std::string badCodes = colour, flipped = colour;
    for (std::size_t q : {n / 4, n / 2, n * 3 / 4}) {
        // A run of stuffed 0xFF bytes: ones no table codes.
        std::string run;
        // The length 2 is given because the literal holds a zero byte, at which a plain C string
        // would end. In JPEG data FF 00 stands for one data byte FF, so 24 pairs make 192 one bits
        // in a row.
        for (int i = 0; i < 24; ++i) run += std::string("\xFF\x00", 2);
        // Overwrites as many bytes as it puts in, so the length stays n and the end marker stays
        // in place.
        badCodes.replace(q, run.size(), run);
    }
    // Flips one bit in six bytes, at about 20, 34, 49, 63, 77 and 91 percent of the data. The
    // bound n - 4 keeps clear of the end marker. The outcome is not fixed below; the two ways of
    // checking must merely agree on it.
    for (std::size_t q = n / 5; q < n - 4; q += n / 7) flipped[q] = static_cast<char>(flipped[q] ^ 0x10);
    // A restart marker in the data of a picture that defines no interval:
    // the walk stops there.
    std::string strayRestart = colour;
    // Moves on while the byte before is FF, so the marker is not put between an FF and the byte
    // that belongs to it.
    std::size_t mid = n / 2;
    while (static_cast<unsigned char>(strayRestart[mid - 1]) == 0xFF) ++mid;
    strayRestart.insert(mid, "\xFF\xD3");
    // The cut cases differ in what gives them away: cut.jpg lacks the end marker, while
    // cut_ended.jpg and cut_early.jpg have one added, so only a walk of the data can tell that
    // rows are missing.
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"whole.jpg", colour},
        {"grey.jpg", NoisyJpeg(1200, 900, true)},
        {"restarts.jpg", NoisyJpeg(1200, 900, false, {cv::IMWRITE_JPEG_RST_INTERVAL, 8})},
        {"progressive.jpg", NoisyJpeg(1200, 900, false, {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
        {"trailing.jpg", colour + "after the end"},
        {"cut.jpg", colour.substr(0, n * 2 / 3)},
        {"cut_ended.jpg", colour.substr(0, n * 2 / 3) + "\xFF\xD9"},
        {"cut_early.jpg", colour.substr(0, n / 9) + "\xFF\xD9"},
        {"bad_codes.jpg", badCodes},
        {"flipped.jpg", flipped},
        {"no_end.jpg", colour.substr(0, n - 2)},
        {"stray_restart.jpg", strayRestart},
        {"text.jpg", "not a picture"},
    };
    for (const auto& c : cases) WriteFile(dir / c.file, c.bytes);

    PdfWorkPool pool(4);
    // Holds the pool by reference, so the pool must outlive each check that is given run.
    const yp::base::JpegParallelRun run = [&pool](int count, const std::function<void(int)>& task) {
        pool.Run(count, task);
    };
    // The whole picture is walked in parts, not by the one walk.
    yp::base::JpegRowIndex index;
    ASSERT_EQ(index.Build(reinterpret_cast<const unsigned char*>(colour.data()), colour.size(), run, 8),
              yp::base::JpegCompleteness::Whole);
    std::vector<std::string> logs;
    // 8 is more than the pool's 4 threads. Run copes with that because its helpers and the caller
    // go on taking indices until none is left.
    for (int parts : {1, 2, 4, 8}) {
        // A folder for each number of parts keeps the logs apart, so they can be compared
        // afterwards.
        const fs::path logDir = dir / ("log" + std::to_string(parts));
        fs::create_directories(logDir);
        ASSERT_TRUE(g_LogWriter.Init(logDir.string() + "/"));
        for (const auto& c : cases) {
            const std::string path = (dir / c.file).string();
            // The one walk goes first and the shared check second, for the same path, which puts
            // their log lines in pairs.
            const PdfCheckedPicture one = CheckPdfPicture(path);
            const PdfCheckedPicture shared = CheckPdfPicture(path, run, parts);
            EXPECT_EQ(shared.Usable(), one.Usable()) << c.file << " in " << parts;
            EXPECT_EQ(shared.width, one.width) << c.file << " in " << parts;
            EXPECT_EQ(shared.height, one.height) << c.file << " in " << parts;
            EXPECT_EQ(shared.info.components, one.info.components) << c.file << " in " << parts;
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pictures' data on a
            // mismatch.
            EXPECT_TRUE(shared.jpeg == one.jpeg) << c.file << " in " << parts;
        }
        // Closed before its folder is read, and before Init turns the writer to the next folder.
        g_LogWriter.Close();
        logs.push_back(LogLines(logDir));
    }
    // Each refusal is logged twice (once per check), the same way.
    for (const std::string& text : logs) {
        // logs[0] is the run with one part. The pictures' paths are the same in each run, so the
        // lines must match entirely.
        EXPECT_EQ(text, logs[0]);
        for (const char* refused :
             {"cut.jpg", "cut_ended.jpg", "cut_early.jpg", "bad_codes.jpg", "no_end.jpg", "stray_restart.jpg"}) {
            // The dot does not match a line break here, so a match stays within one line; the
            // group holds the reason after the file name.
            const std::regex line(std::string("Load picture fail! .*") + refused + ": (.*)\n");
            auto it = std::sregex_iterator(text.begin(), text.end(), line);
            ASSERT_NE(it, std::sregex_iterator()) << refused;
            const std::string first = (*it)[1];
            ASSERT_NE(++it, std::sregex_iterator()) << refused;
            EXPECT_EQ((*it)[1], first) << refused;
        }
    }
    // cut.jpg is refused for its missing marker. The other two end with one, so their reason has
    // to come from the picture data.
    EXPECT_NE(logs[0].find("cut.jpg: cut short (no end marker)"), std::string::npos);
    EXPECT_NE(logs[0].find("cut_early.jpg: premature end of the picture data"), std::string::npos);
    EXPECT_NE(logs[0].find("stray_restart.jpg: premature end of the picture data"), std::string::npos);
    // Equal verdicts would also come from two checks that refuse everything, so the good pictures
    // are named outright.
    for (const char* usable : {"whole.jpg", "grey.jpg", "restarts.jpg", "progressive.jpg", "trailing.jpg"})
        EXPECT_TRUE(CheckPdfPicture((dir / usable).string(), run, 4).Usable()) << usable;
}

// The one-PDF export through the pool: each picture's data in the file as it
// is, in the pictures' order, the cut-short one left out and named, and the
// archival rules kept in both conformance levels.
TEST(PdfWriteAhead, OnePdfHoldsEveryPictureAsItIsInOrder) {
    const auto dir = MakeTempDir();
    std::vector<std::string> pictures, jpegs;
    for (int i = 0; i < 6; ++i) {
        // Heights run from 500 to 700 in steps of 40, so no two pictures have the same data and
        // each can be found by its bytes.
        cv::Mat m(500 + 40 * i, 700, CV_8UC3);
        cv::RNG(i).fill(m, cv::RNG::UNIFORM, 0, 255);
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", m, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
        jpegs.emplace_back(bytes.begin(), bytes.end());
        pictures.push_back((dir / ("p" + std::to_string(i) + ".jpg")).string());
        WriteFile(pictures.back(), jpegs.back());
    }
    const std::string cut = (dir / "cut.jpg").string();
    WriteFile(cut, jpegs[0].substr(0, jpegs[0].size() / 2));
    // Put between the third and fourth good pictures, so a failure must not disturb the order of
    // those after it: seven paths, six pages.
    pictures.insert(pictures.begin() + 3, cut);
    for (int pdfa : {kPdfA1a, kPdfA1b}) {
        // Made anew for each level, so job.failed starts empty and must end with the cut picture
        // alone.
        QuickPdfJob job;
        job.outPath = (dir / ("all" + std::to_string(pdfa) + ".pdf")).string();
        job.pdfa = pdfa;
        job.paperWidthMm = 210;
        job.paperHeightMm = 297;
        // A picture left out does not make the export fail: the result is still 0 and the path is
        // reported in job.failed.
        ASSERT_EQ(WritePdfFile(job, pictures), 0);
        EXPECT_EQ(job.failed, std::vector<std::string>{cut});
        EXPECT_EQ(std::atoi(RunTool("qpdf --show-npages " + Quote(job.outPath)).c_str()), 6);
        for (const std::string& f : yp::testing::PdfaRuleFailures(job.outPath, pdfa == kPdfA1a ? 'A' : 'B'))
            ADD_FAILURE() << pdfa << ": " << f;
        const std::string pdf = ReadFile(job.outPath);
        std::size_t at = 0;
        for (const std::string& jpeg : jpegs) {
            // The search starts where the last picture ended, so a picture written out of order is
            // not found.
            const std::size_t found = pdf.find(jpeg, at);
            ASSERT_NE(found, std::string::npos) << "picture " << &jpeg - jpegs.data();
            // The newline, "stream" and the next newline are 8 bytes, and the newline with
            // "endstream" is 10. Finding both right against the data shows that nothing was added
            // at either end.
            EXPECT_EQ(pdf.substr(found - 8, 8), "\nstream\n") << "the stream is the JPEG, no more";
            EXPECT_EQ(pdf.substr(found + jpeg.size(), 10), "\nendstream");
            at = found + jpeg.size();
        }
    }
}

// Pictures come in their order whatever order they are made in; a failure
// comes with its own picture; no more than threads + 2 are made ahead; the
// last pictures share their checks.
TEST(PdfWriteAhead, PicturesComeInOrderAFewAhead) {
    std::vector<std::string> paths;
    for (int i = 0; i < 24; ++i) paths.push_back(std::to_string(i));
    // Declared outside the block of ahead, whose destructor waits for tasks that still use them.
    std::atomic<int> started{0};
    std::mutex lock;
    std::map<std::string, int> partsOf;
    const int threads = 4;
    {
        PdfPicturesAhead ahead(
            paths,
            [&](const std::string& path, const yp::base::JpegParallelRun& run, int parts) {
                ++started;
                {
                    std::lock_guard g(lock);
                    partsOf[path] = parts;
                }
                EXPECT_TRUE(static_cast<bool>(run));
                // Thrown on a pool thread, kept in the slot of picture 5 and thrown again by the
                // sixth call of Next.
                if (path == "5") throw std::runtime_error("unreadable");
                PdfAheadPicture a;
                a.checked.path = path;
                return a;
            },
            threads);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == "5") {
                EXPECT_THROW(ahead.Next(), std::runtime_error);
            } else {
                EXPECT_EQ(ahead.Next().checked.path, paths[i]);
            }
            // Next posts up to m_next + m_window, and the window is 4 + 2. After the first call
            // that is 1 + 6, so at most 7 pictures can have started.
            EXPECT_LE(started.load(), static_cast<int>(i + 1) + threads + 2);
        }
        EXPECT_TRUE(ahead.Next().checked.path.empty());  // past the end
    }
    EXPECT_EQ(started.load(), 24);
    // Picture 19 has 4 after it, as many as there are threads, so it is still checked in one part.
    // Picture 21 has 2 after it and gets max(2, 4 / 3) = 2, and picture 23 has none and gets 4 / 1
    // = 4.
    EXPECT_EQ(partsOf["0"], 1);
    EXPECT_EQ(partsOf["19"], 1);
    EXPECT_EQ(partsOf["23"], threads);
    EXPECT_GE(partsOf["21"], 2);

    // Large files: no more ahead than their bytes allow, but always one.
    const auto dir = MakeTempDir();
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back((dir / ("f" + std::to_string(i))).string());
        // Only the file size counts here. File 5, at 5000 bytes, is over the limit of 2500 by
        // itself.
        WriteFile(files.back(), std::string(i == 5 ? 5000 : 1000, 'x'));
    }
    std::atomic<int> begun{0};
    {
        PdfPicturesAhead ahead(
            files,
            [&](const std::string& path, const yp::base::JpegParallelRun&, int) {
                ++begun;
                PdfAheadPicture a;
                a.checked.path = path;
                return a;
            },
            threads, 2500);
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(ahead.Next().checked.path, files[i]);
            // Two files of 1000 bytes fit in 2500 and a third does not, so at most two are begun
            // beyond those handed out. File 5 waits until it is the next one, which PostUpTo posts
            // whatever its size.
            EXPECT_LE(begun.load(), static_cast<int>(i + 1) + 2) << i;
        }
    }
    EXPECT_EQ(begun.load(), 8);

    // Dropped part-way: what was not begun is never made.
    std::atomic<int> made{0};
    {
        PdfPicturesAhead ahead(
            std::vector<std::string>(100, "p"),
            [&](const std::string&, const yp::base::JpegParallelRun&, int) {
                ++made;
                return PdfAheadPicture{};
            },
            2);
        ahead.Next();
        ahead.Next();
    }
    // Two pictures were taken and the window is 2 + 2, so at most 6 of the 100 were posted. The
    // destructor drops or skips those not begun.
    EXPECT_LE(made.load(), 2 + 2 + 2);
}

// A job shared from inside tasks while every thread is busy still ends;
// a task's exception reaches the caller once all have finished.
TEST(PdfWriteAhead, PoolJobsFromInsideTasksFinish) {
    PdfWorkPool pool(2);
    std::atomic<int> sum{0};
    std::promise<void> p1, p2;
    auto inner = [&](std::promise<void>* done) {
        // Both threads may be inside this call at once, with no one free to help. Each caller then
        // takes the 16 indices itself, so neither waits for a helper to start.
        pool.Run(16, [&](int i) { sum += i; });
        done->set_value();
    };
    pool.Post([&] { inner(&p1); });
    pool.Post([&] { inner(&p2); });
    auto f1 = p1.get_future(), f2 = p2.get_future();
    ASSERT_EQ(f1.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(f2.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The indices 0 to 15 add up to 120, once for each of the two jobs.
    EXPECT_EQ(sum.load(), 2 * 120);

    std::atomic<int> ran{0};
    EXPECT_THROW(pool.Run(8,
                          [&](int i) {
                              ++ran;
                              if (i == 3) throw std::runtime_error("part failed");
                          }),
                 std::runtime_error);
    // Index 3 throws, but Run keeps the exception and goes on with the other indices, so all 8 are
    // counted before the caller sees it.
    EXPECT_EQ(ran.load(), 8);
}

// A document larger than the background flush step is flushed as it grows:
// the saved file is whole, and one dropped part-way leaves nothing.
TEST(PdfWriteAhead, LargeDocumentFlushedAsItGrows) {
    const auto dir = MakeTempDir();
    const std::string jpeg = NoisyJpeg(1200, 900, false);
    // The division rounds down, so one page more takes the data past 40 MiB: at 600,000 bytes a
    // picture, 69 + 1 pages hold 42,000,000 bytes against 41,943,040.
    const std::size_t pages = (40u << 20) / jpeg.size() + 1;
    PdfJpegInfo info;
    ASSERT_TRUE(ReadPdfJpegInfo(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &info));
    // An ASSERT inside returns from the lambda only, and needs it to return void.
    auto write = [&](PdfDocument& doc) {
        for (std::size_t i = 0; i < pages; ++i) {
            doc.BeginPage(400, 300);
            ASSERT_TRUE(
                doc.DrawJpeg(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), info, 0, 0, 400, 300));
            ASSERT_TRUE(doc.EndPage());
        }
    };
    const std::string dropped = (dir / "dropped.pdf").string();
    {
        PdfDocument doc;
        ASSERT_EQ(doc.Create(dropped), 0);
        write(doc);
        // Given up without Save, after more than 40 MiB of pictures were drawn.
        doc.Free();
    }
    // The JPEG is held in memory and never saved here, so whatever is in the folder would have
    // been left by the dropped document.
    EXPECT_TRUE(fs::is_empty(dir));

    const std::string out = (dir / "big.pdf").string();
    PdfDocument doc;
    ASSERT_EQ(doc.Create(out), 0);
    write(doc);
    ASSERT_EQ(doc.Save(), 0);
    EXPECT_GT(fs::file_size(out), 40u << 20);
    // Starts at -1 so that 0 can only come from the tool's own exit status.
    int status = -1;
    RunTool("qpdf --check " + Quote(out), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::atoi(RunTool("qpdf --show-npages " + Quote(out)).c_str()), static_cast<int>(pages));
    EXPECT_FALSE(fs::exists(dropped));
}

}  // namespace
