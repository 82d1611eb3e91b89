/*
 * Drives a recorder through its life with synthetic pictures and sound: create, start, hand over
 * frames, clean up, delete. The finished MP4 is then opened with libavformat, so the checks rest
 * on what a reader finds in the file rather than on return codes alone. A shared atomic counter,
 * bumped by the progress callback, shows how many frames were handled by the time cleanup returns.
 * The last test covers targets that cannot be opened.
 */
#include "platform/camera_sdk/LibVGR.h"
#include "platform/camera_sdk/LibVRE.h"
#include "testing/TestHome.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

TEST(VreRecorder, WritesAnMp4WithVideoAndSound) {
    const auto dir = yp::testing::MakeTempDir("vre");
    const std::string file = (dir / "VIDEO_1.mp4").string();
    void* recorder = VRE_Create();
    // The video entries 320 and 240 are the size the finished stream must have; the frames handed
    // over are 640x480, so the recorder has to scale them.
    const std::int32_t encoder[2] = {3, 35}, video[4] = {0, 320, 240, 10}, audio[3] = {1, 48000, 16};
    std::atomic<int> progress{0};
    ASSERT_EQ(VRE_Startup(
                  recorder, nullptr, file.c_str(), encoder, video, audio,
                  [](std::int64_t, std::int64_t, void* c) { ++*static_cast<std::atomic<int>*>(c); }, &progress),
              VRE_OK);
    // A running recorder refuses a second start, and the recording already under way must go on
    // undisturbed: the checks below still expect its ten frames.
    EXPECT_EQ(VRE_Startup(recorder, nullptr, file.c_str(), encoder, video, audio, nullptr, nullptr), VRE_ERR_STATE);
    std::vector<unsigned char> pixels((640 * 3) * 480, 0);
    void* texts = VGR_Text_Create();
    VGR_Text_Add(texts, VGR_POS_BOTTOM_RIGHT, 16, "REC", 1, 0, 0, 255, 0, 0, 255);
    std::vector<std::int16_t> samples(4800);
    for (int i = 0; i < 10; ++i) {
        // The pattern shifts by 20 from frame to frame, so successive pictures differ.
        for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<unsigned char>(k * 7 + i * 20);
        ASSERT_EQ(VRE_X264Encode(recorder, texts, i % 2 ? 90 : 0, 100, 3, i, 0, 640, 480, pixels.data()), VRE_OK);
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<std::int16_t>(2000 * std::sin(static_cast<double>(k) / 10));
        // The length is given in bytes, not samples: 4800 samples of 16 bits make 9600.
        ASSERT_EQ(VRE_FAACEncode(recorder, 0, 0, static_cast<int>(samples.size() * 2), samples.data()), VRE_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Until cleanup the recording lives under the ".part" name, so a file under the final name is
    // a finished one.
    EXPECT_TRUE(std::filesystem::exists(file + ".part"));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(VRE_Cleanup(recorder), VRE_OK);
    // Read only after cleanup, since frames may still be queued before it. Ten pictures give ten
    // calls; the ten blocks of sound add none.
    EXPECT_EQ(progress.load(), 10);
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, file.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    ASSERT_EQ(format->nb_streams, 2u);
    int videoStreams = 0, audioStreams = 0;
    // Streams are recognised by codec, not by index, so their order in the file does not matter.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_id == AV_CODEC_ID_H264 && p->width == 320 && p->height == 240) ++videoStreams;
        if (p->codec_id == AV_CODEC_ID_AAC) ++audioStreams;
    }
    EXPECT_EQ(videoStreams, 1);
    EXPECT_EQ(audioStreams, 1);
    avformat_close_input(&format);
    // After cleanup the handle still exists but takes no more frames; it is released by VRE_Delete
    // alone.
    EXPECT_EQ(VRE_X264Encode(recorder, nullptr, 0, 100, 3, 0, 0, 640, 480, pixels.data()), VRE_ERR_STATE);
    VGR_Text_Delete(texts);
    VRE_Delete(recorder);
}

// Frames handed over faster than they encode are queued, not lost: the
// finished file holds every one.
TEST(VreRecorder, CleanupEncodesEveryQueuedFrame) {
    const auto dir = yp::testing::MakeTempDir("vreq");
    const std::string file = (dir / "q.mp4").string();
    void* recorder = VRE_Create();
    const std::int32_t video[4] = {0, 640, 480, 30};
    std::atomic<int> progress{0};
    // Encoder settings and sound may both be null. Without sound the file has one stream, which
    // lets the packet count below stand for the frame count.
    ASSERT_EQ(VRE_Startup(
                  recorder, nullptr, file.c_str(), nullptr, video, nullptr,
                  [](std::int64_t, std::int64_t, void* c) { ++*static_cast<std::atomic<int>*>(c); }, &progress),
              VRE_OK);
    constexpr int kFrames = 30;
    std::vector<unsigned char> pixels(640 * 3 * 480);
    // No pause between frames, unlike the test above, so that they can pile up in the queue.
    for (int i = 0; i < kFrames; ++i) {
        std::fill(pixels.begin(), pixels.end(), static_cast<unsigned char>(i * 8));
        ASSERT_EQ(VRE_X264Encode(recorder, nullptr, 0, 100, 3, i, 0, 640, 480, pixels.data()), VRE_OK) << i;
    }
    // Cleanup has to drain the queue before it returns, or the count and the file would fall short
    // of 30.
    ASSERT_EQ(VRE_Cleanup(recorder), VRE_OK);
    EXPECT_EQ(progress.load(), kFrames);
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, file.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    int packets = 0;
    AVPacket* packet = av_packet_alloc();
    // A read error ends this loop just as the end of the file does, and would show up as too few
    // packets. Each packet must be unreferenced before the next read.
    while (av_read_frame(format, packet) >= 0) {
        ++packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    EXPECT_EQ(packets, kFrames);
    VRE_Delete(recorder);
}

TEST(VreRecorder, UnwritableFileFailsAndLeavesNothing) {
    void* recorder = VRE_Create();
    const std::int32_t video[4] = {0, 320, 240, 10};
    EXPECT_EQ(VRE_Startup(recorder, nullptr, "/nonexistent/dir/v.mp4", nullptr, video, nullptr, nullptr, nullptr),
              VRE_ERR_FILE);
    // An empty name is a bad argument, whereas a path in a missing folder is a file error.
    EXPECT_EQ(VRE_Startup(recorder, nullptr, "", nullptr, video, nullptr, nullptr, nullptr), VRE_ERR_PARAM);
    // Cleaning up a recorder that did not start is no error.
    EXPECT_EQ(VRE_Cleanup(recorder), VRE_OK);
    VRE_Delete(recorder);
}

}  // namespace
