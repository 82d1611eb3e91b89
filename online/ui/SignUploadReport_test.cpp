/*
 * Checks the report folder on real files: one test runs PrepareReportFiles four times on the same
 * folder with different mixes of good, missing and unreadable pictures. After each run it compares
 * the returned paths and sizes with what is on disk. Since the folder is shared, each case also
 * shows that nothing of the one before survives.
 */
#include "online/ui/SignUploadReport.h"

#include "online/ReportNames.h"
#include "testing/TestHome.h"

#include <QImage>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

// The colour is of no account; the width and height decide the thumbnail sizes expected below.
void WritePicture(const fs::path& path, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(30, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "JPG"));
}

// The report folder's files: each picture copied byte for byte with its
// thumbnail, whatever the others do; a picture that cannot be copied or
// read keeps its path and gets no thumbnail.
TEST(PrepareReportFiles, EachPictureGetsItsCopyAndThumbnailOnItsOwn) {
    const fs::path dir = MakeTempDir("report");
    // 800 x 600 shrinks to 60 x 45 and 300 x 600 to 30 x 60, as the longer side becomes 60.
    WritePicture(dir / "src.jpg", 800, 600);
    WritePicture(dir / "left.jpg", 300, 600);
    // Can be copied but not decoded, which separates a failed thumbnail from a failed copy.
    WriteFile(dir / "right.jpg", "not a picture");
    const std::string info = (dir / "info").string() + "/";
    fs::create_directories(info + "QX_log");
    const std::tm today = ReportLocalTime();
    WriteFile(info + "QX_log/" + ReportLogName(REPORT_MAIN_LOG, today), "main log\n");
    const std::string folder = SignUploadFolder(info);
    fs::create_directories(folder);
    WriteFile(folder + "stale.txt", "an earlier report");

    struct Case {
        const char* name;
        ReportPictures pictures;
        SIZE source, dest1, dest2;  // 0 x 0: no thumbnail
        // How many result paths are expected: 2 whenever a second half is named, even if it cannot
        // be read.
        std::size_t results;
    };
    const std::string src = (dir / "src.jpg").string(), left = (dir / "left.jpg").string(),
                      right = (dir / "right.jpg").string(), missing = (dir / "missing.jpg").string();
    // The split page names the same file for both halves, so two jobs read it side by side.
    const Case cases[] = {
        {"split page", {src, left, left}, {60, 45}, {30, 60}, {30, 60}, 2},
        {"one page", {src, left, ""}, {60, 45}, {30, 60}, {}, 1},
        {"missing source, unreadable half", {missing, left, right}, {}, {30, 60}, {}, 2},
        {"nothing readable", {"", missing, right}, {}, {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedReport r = PrepareReportFiles(c.pictures, info, today);
        EXPECT_FALSE(fs::exists(folder + "stale.txt"));
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The mask drops the file type bits of st_mode and keeps the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(r.info.strSourcePic, folder + "signSources.jpg");
        // Stops the test here, because the entries are indexed next.
        ASSERT_EQ(r.info.dqResultPic.size(), c.results);
        EXPECT_EQ(r.info.dqResultPic[0], folder + "signDest1.jpg");
        if (c.results > 1) {
            EXPECT_EQ(r.info.dqResultPic[1], folder + "signDest2.jpg");
        }
        // The second half's path is spelled out, since a single page has no entry 1 to ask.
        const std::pair<std::string, std::string> copies[] = {{c.pictures.source, r.info.strSourcePic},
                                                              {c.pictures.result, r.info.dqResultPic[0]},
                                                              {c.pictures.pairResult, folder + "signDest2.jpg"}};
        for (const auto& [from, to] : copies) {
            // A source that exists must have an identical copy, even when it is no picture;
            // otherwise no file may be there. In "one page" this also proves that the second half
            // of the case before was removed.
            if (!from.empty() && fs::exists(from)) {
                EXPECT_EQ(ReadFile(to), ReadFile(from)) << to;
            } else {
                EXPECT_FALSE(fs::exists(to)) << to;
            }
        }
        const std::tuple<std::string, SIZE, SIZE> thumbs[] = {{r.thumbSource, r.sizeSource, c.source},
                                                              {r.thumbDest1, r.sizeDest1, c.dest1},
                                                              {r.thumbDest2, r.sizeDest2, c.dest2}};
        for (const auto& [path, made, expected] : thumbs) {
            EXPECT_EQ(made.cx, expected.cx) << path;
            EXPECT_EQ(made.cy, expected.cy) << path;
            const QImage image(QString::fromStdString(path));
            // The saved file is opened as well, so a returned size that does not match it is
            // noticed.
            if (expected.cx > 0) {
                EXPECT_EQ(image.size(), QSize(expected.cx, expected.cy)) << path;
            } else {
                EXPECT_TRUE(image.isNull()) << path;
            }
        }
        EXPECT_EQ(r.info.strMainLog, folder + ReportLogName(REPORT_MAIN_LOG, today));
        EXPECT_EQ(ReadFile(r.info.strMainLog), "main log\n");
        // No such log was written, so the field must stay empty instead of naming a file that is
        // not there.
        EXPECT_TRUE(r.info.strOstrixLog.empty());
        // Looks for working files with a leading dot that a copy might not have cleared up.
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
        // Planted again because this run has just removed it; the next case needs something to
        // clear.
        WriteFile(folder + "stale.txt", "an earlier report");
    }
}

}  // namespace
