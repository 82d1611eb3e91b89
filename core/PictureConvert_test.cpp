/*
 * Runs the conversion, thumbnail and open-test functions on real files in temporary folders.
 * WritePicture makes plain one-colour sources with FreeImage, and results are judged by reading
 * the written files back. Files holding "garbage" under a .jpg name stand for unreadable pictures,
 * and the checks after them look at what happened to the target as well as at the return value.
 */
#include "core/PictureConvert.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <filesystem>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

// Initialises FreeImage itself, since it runs before the tested code has had a chance to. An
// existing file at path is overwritten, which lets the size cases share one source name.
std::string WritePicture(const std::filesystem::path& path, int w, int h, FREE_IMAGE_FORMAT fif) {
    FreeImage_Initialise(FALSE);
    FIBITMAP* bmp = FreeImage_Allocate(w, h, 24);
    RGBQUAD c{40, 120, 200, 0};
    FreeImage_FillBackground(bmp, &c, 0);
    EXPECT_TRUE(FreeImage_Save(fif, bmp, path.c_str(), 0));
    FreeImage_Unload(bmp);
    return path.string();
}

TEST(PictureConvert, ThumbnailSizes) {
    const auto dir = MakeTempDir();
    struct Case {
        int w, h, tw, th;
    };
    // 4000 x 3000 and 200 x 50 are set by width: 75 / 4 = 18.75 is cut to 18. 3000 x 4000 is set
    // by height: 105 * 0.75 = 78.75 is cut to 78. 60 x 80 fits already and is not enlarged.
    for (const Case c :
         {Case{4000, 3000, 75, 56}, Case{3000, 4000, 78, 105}, Case{60, 80, 60, 80}, Case{200, 50, 75, 18}}) {
        const std::string src = WritePicture(dir / "src.bmp", c.w, c.h, FIF_BMP);
        const std::string thumb = (dir / "thumb.jpg").string();
        const ThumbnailSize s = MakeLibraryThumbnailFile(src, thumb);
        EXPECT_EQ(s.cx, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(s.cy, c.th) << c.w << "x" << c.h;
        // The returned size must also be that of the file on disk, so the thumbnail is decoded
        // again.
        FIBITMAP* back = FreeImage_Load(FIF_JPEG, thumb.c_str(), 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(back)), c.tw);
        EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(back)), c.th);
        FreeImage_Unload(back);
    }
    WriteFile(dir / "bad.jpg", "garbage");
    const ThumbnailSize bad = MakeLibraryThumbnailFile((dir / "bad.jpg").string(), (dir / "t2.jpg").string());
    EXPECT_EQ(bad.cx, 50);
    EXPECT_EQ(bad.cy, 50);
    EXPECT_FALSE(std::filesystem::exists(dir / "t2.jpg"));
}

TEST(PictureConvert, ConvertWritesByExtensionAndNeverHalfAFile) {
    const auto dir = MakeTempDir();
    const std::string src = WritePicture(dir / "a.jpg", 50, 40, FIF_JPEG);
    const std::string png = (dir / "a.png").string();
    EXPECT_EQ(ConvertImageFile(src, png, 9), 0);
    // Asks for the type by content, so a JPEG merely renamed to .png would not pass.
    EXPECT_EQ(FreeImage_GetFileType(png.c_str(), 0), FIF_PNG);
    const std::string bmp = (dir / "a.bmp").string();
    ConvertImageFile(src, bmp, 0);
    EXPECT_EQ(FreeImage_GetFileType(bmp.c_str(), 0), FIF_BMP);

    // Unreadable source: no file, an existing target stays as it was.
    WriteFile(dir / "bad.jpg", "garbage");
    // Not a picture at all, so any write to it would show in the comparison below.
    WriteFile(dir / "keep.png", "old");
    ConvertImageFile((dir / "bad.jpg").string(), (dir / "keep.png").string(), 0);
    ConvertImageFile((dir / "bad.jpg").string(), (dir / "new.png").string(), 0);
    EXPECT_EQ(ReadFile(dir / "keep.png"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.png"));

    // The reporting form tells what failed.
    std::string why;
    EXPECT_TRUE(ConvertImageFileReporting(src, (dir / "b.png").string(), 9, &why));
    EXPECT_FALSE(ConvertImageFileReporting((dir / "bad.jpg").string(), (dir / "keep.png").string(), 0, &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos);
    // The source is good and encoding succeeds, but the folders do not exist, so only the write
    // step can fail.
    EXPECT_FALSE(ConvertImageFileReporting(src, (dir / "no" / "such" / "c.png").string(), 0, &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "keep.png"), "old");
}

TEST(PictureConvert, OpenTestCauseCodes) {
    const auto dir = MakeTempDir();
    WriteFile(dir / "f", "x");
    EXPECT_EQ(CheckFileCanOpen((dir / "f").string()), 0);
    EXPECT_EQ(CheckFileCanOpen((dir / "missing").string()), 2);
    // "f" is a regular file, so using it as a folder fails with ENOTDIR, which maps to 3 and not
    // to the 2 of a missing file.
    EXPECT_EQ(CheckFileCanOpen((dir / "f" / "sub").string()), 3);
}

}  // namespace
