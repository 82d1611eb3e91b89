// The pixel count of a picture file from its header alone.
#include "platform/base/WholePicture.h"

#include "platform/base/TestJpeg.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A camera JPEG whose frame header follows `before` bytes of metadata
// segments (EXIF, ICC), claiming w x h pixels.
std::string JpegAfterMetadata(std::size_t before, int w, int h) {
    std::string head = yp::testing::MakeTestJpeg(64, 48, true);
    std::string segments;
    while (segments.size() < before) {
        const std::size_t body = std::min<std::size_t>(before - segments.size(), 65000);
        segments += "\xFF\xE1";
        segments += static_cast<char>((body + 2) >> 8);
        segments += static_cast<char>((body + 2) & 0xFF);
        segments.append(body, 'x');
    }
    head.insert(2, segments);
    // The frame header's size fields, rewritten.
    for (std::size_t i = 2 + segments.size(); i + 9 < head.size(); ++i) {
        if (static_cast<unsigned char>(head[i]) == 0xFF && static_cast<unsigned char>(head[i + 1]) == 0xC0) {
            head[i + 5] = static_cast<char>(h >> 8);
            head[i + 6] = static_cast<char>(h & 0xFF);
            head[i + 7] = static_cast<char>(w >> 8);
            head[i + 8] = static_cast<char>(w & 0xFF);
            break;
        }
    }
    return head;
}

TEST(PictureHeader, SizeFoundBehindLargeMetadata) {
    const auto dir = yp::testing::MakeTempDir("header");
    struct Case {
        std::size_t metadata;
        int w, h;
        bool found, tooLarge;
    } const cases[] = {
        {0, 64, 48, true, false},               // a plain file
        {0, 30000, 30000, true, true},          // 900 MP claimed
        {200 << 10, 30000, 30000, true, true},  // behind 200 KiB of EXIF
        {3 << 20, 4000, 3000, true, false},     // behind 3 MiB of ICC profile
        {5 << 20, 30000, 30000, false, false},  // past what is read for a header
    };
    for (const Case& c : cases) {
        const std::string path = (dir / "page.jpg").string();
        std::ofstream(path, std::ios::binary) << JpegAfterMetadata(c.metadata, c.w, c.h);
        long long w = 0, h = 0;
        EXPECT_EQ(yp::base::ReadPictureHeaderSize(path, &w, &h), c.found) << c.metadata;
        if (c.found) {
            EXPECT_EQ(w * h, 1LL * c.w * c.h) << c.metadata;
        }
        EXPECT_EQ(yp::base::PictureFileTooLarge(path), c.tooLarge) << c.metadata;
    }
    EXPECT_FALSE(yp::base::ReadPictureHeaderSize((dir / "missing.jpg").string(), nullptr, nullptr));
}

}  // namespace
