/*
 * Runs the photo download against a local test server. A good picture must arrive byte for byte.
 * The target is then overwritten with a marker text, and a series of bad URLs must each fail and
 * leave that marker in place.
 */
#include "main_window/UserPhoto.h"

#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

// A really encoded 34 x 34 image, so the decoder has something valid to accept; imencode picks the
// format from the extension.
std::string PngBytes() {
    std::vector<unsigned char> png;
    cv::imencode(".png", cv::Mat(34, 34, CV_8UC3, cv::Scalar(20, 120, 240)), png);
    return std::string(png.begin(), png.end());
}

TEST(UserPhoto, TakesAPictureAndKeepsTheOldOneOnEveryFailure) {
    const std::string picture = PngBytes();
    TestHttpServer server([&](const HttpRequest& req) {
        HttpResponse res;
        if (req.path == "/photo.png") {
            res.body = picture;
        } else if (req.path == "/page.html") {
            res.body = "<html>not a picture</html>";
        } else if (req.path == "/huge.png") {
            // Starts with a valid picture but exceeds the limit by that picture's length, so its
            // size is the reason to refuse it.
            res.body = picture + std::string(kMaxUserPhotoBytes, 'x');
        } else {
            res.status = 404;
            res.reason = "Not Found";
        }
        return res;
    });
    const fs::path target = yp::testing::MakeTempDir("photo") / "FormulaPhoto.png";
    ASSERT_TRUE(FetchUserPhoto(server.BaseUrl() + "/photo.png", target.string()));
    EXPECT_EQ(yp::testing::ReadFile(target), picture);

    // Differs from the served picture, so an overwrite by a failed download would show.
    yp::testing::WriteFile(target, "old photo");
    for (const std::string& url :
         {server.BaseUrl() + "/page.html", server.BaseUrl() + "/huge.png", server.BaseUrl() + "/gone.png",
          std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/photo.png"), std::string("")}) {
        EXPECT_FALSE(FetchUserPhoto(url, target.string())) << url;
        EXPECT_EQ(yp::testing::ReadFile(target), "old photo") << url;
    }
    // Nothing but the target is left in its folder.
    int entries = 0;
    // Counts regular files, so a temporary file left beside the target would raise the total above
    // 1.
    for (const auto& e : fs::directory_iterator(target.parent_path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

}  // namespace
