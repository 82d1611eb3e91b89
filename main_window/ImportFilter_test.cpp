#include "main_window/ImportFilter.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string MakeFile(const std::filesystem::path& dir, const std::string& name, std::uintmax_t size) {
    const std::string path = (dir / name).string();
    std::ofstream(path).close();
    std::filesystem::resize_file(path, size);
    return path;
}

TEST(ImportFilter, JpegSizeLimitAndDuplicates) {
    const auto dir = yp::testing::MakeTempDir("import");
    const std::string atLimit = MakeFile(dir, "a.jpg", kMaxImportJpegBytes);
    const std::string above = MakeFile(dir, "b.JPEG", kMaxImportJpegBytes + 1);
    const std::string bmp = MakeFile(dir, "c.bmp", 20u << 20);
    const std::string listed = MakeFile(dir, "d.jpg", 10);
    const std::string video = MakeFile(dir, "e.mp4", 30u << 20);
    const std::vector<std::string> accepted =
        FilterImportFiles({atLimit, above, bmp, listed, video}, [&](const std::string& p) { return p == listed; });
    EXPECT_EQ(accepted, (std::vector<std::string>{atLimit, bmp, video}));
}

}  // namespace
