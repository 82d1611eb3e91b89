#include "platform/grabber/GrabberFrameDraw.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#if YP_HAVE_BOOK_PHOTO
#include "platform/pagora/BookPhoto.h"
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace {

using Frame = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;
using vidrel::PicturePool;

constexpr std::uint8_t kUntouched = 0x5A;

// The BGR picture as a decoder would give it in that format.
Frame MakeFrame(const cv::Mat& bgr, AVPixelFormat format) {
    Frame f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
    f->format = format;
    f->width = bgr.cols;
    f->height = bgr.rows;
    if (av_frame_get_buffer(f.get(), 0) < 0) return Frame(nullptr, [](AVFrame*) {});
    SwsContext* c = sws_getContext(bgr.cols, bgr.rows, AV_PIX_FMT_BGR24, bgr.cols, bgr.rows, format, SWS_POINT, nullptr,
                                   nullptr, nullptr);
    const std::uint8_t* src[1] = {bgr.data};
    const int srcStride[1] = {static_cast<int>(bgr.step)};
    sws_scale(c, src, srcStride, 0, bgr.rows, f->data, f->linesize);
    sws_freeContext(c);
    return f;
}

// A camera's frame of a book drawn into display pictures of every shape:
// the video's box shows the camera's picture at the box's size (its colours
// kept to every pixel, as far as 4:2:0 holds them), is opaque, and nothing
// beside it is written (the bars stay as they were).
TEST(GrabberFrameDraw, BoxShowsThePictureAndNothingElseIsWritten) {
#if !YP_HAVE_BOOK_PHOTO
    GTEST_SKIP() << "no book photographer in this build";
#else
    pg::photo::PhotoSetup setup;
    setup.size = {800, 600};
    setup.seed = 7;
    setup.figures = true;  // a photograph among the text: colours and fine detail
    const cv::Mat photo = pg::photo::TakePhoto(setup).image;
    ASSERT_EQ(photo.size(), cv::Size(800, 600));
    struct Case {
        const char* what;
        AVPixelFormat format;
        PicturePool::Layout layout;  // width, height, stride (0: the player's), box x, y, w, h
    };
    const Case cases[] = {
        {"1:1", AV_PIX_FMT_YUV420P, {800, 600, 0, 0, 0, 800, 600}},
        {"1:1 between side bars", AV_PIX_FMT_YUV420P, {900, 600, 0, 50, 0, 800, 600}},
        {"1:1 full range", AV_PIX_FMT_YUVJ420P, {800, 620, 0, 0, 10, 800, 600}},
        {"reduced to an odd box", AV_PIX_FMT_YUV420P, {533, 420, 0, 0, 10, 533, 399}},
        {"reduced between side bars", AV_PIX_FMT_YUV420P, {501, 300, 0, 50, 0, 400, 300}},
        {"enlarged", AV_PIX_FMT_YUV420P, {1000, 750, 0, 0, 0, 1000, 750}},
        {"4:2:2 reduced between side bars", AV_PIX_FMT_YUV422P, {501, 300, 0, 50, 0, 400, 300}},
    };
    vidrel::FrameDrawer drawer;  // one for all: its converters follow the frames and boxes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicturePool::Layout l = c.layout;
        l.stride = ((l.width * 4 + 63) & ~63) + 64;
        const Frame frame = MakeFrame(photo, c.format);
        ASSERT_TRUE(frame);
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(l.stride) * l.height + 64, kUntouched);
        ASSERT_TRUE(drawer.Draw(frame.get(), l, picture.data()));
        const cv::Mat shown(l.height, l.width, CV_8UC4, picture.data(), static_cast<std::size_t>(l.stride));
        const cv::Rect box(l.x, l.y, l.w, l.h);
        cv::Mat outside(shown.size(), CV_8U, cv::Scalar(255));
        outside(box).setTo(0);
        cv::Mat untouched;
        cv::inRange(shown, cv::Scalar::all(kUntouched), cv::Scalar::all(kUntouched), untouched);
        EXPECT_EQ(cv::countNonZero(outside & ~untouched), 0) << "pixels beside the box written";
        std::vector<cv::Mat> planes;
        cv::split(shown(box), planes);
        EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0) << "the box is opaque";
        // Against the camera's picture resized by OpenCV: levels off by one or
        // three, more only at sharp colour edges (the colour planes' halved resolution).
        cv::Mat bgr, wanted, diff, squares;
        cv::cvtColor(shown(box), bgr, cv::COLOR_BGRA2BGR);
        cv::resize(photo, wanted, box.size(), 0, 0, l.w < photo.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
        cv::absdiff(bgr, wanted, diff);
        diff.convertTo(squares, CV_32F);
        const cv::Scalar mean = cv::mean(diff);
        double largest = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &largest);
        EXPECT_LE(std::max({mean[0], mean[1], mean[2]}), 3.0);
        EXPECT_LE(std::sqrt(cv::mean(squares.mul(squares))[0]), 2.6);
        EXPECT_LE(largest, 48);
    }
#endif
}

}  // namespace
