/*
 * Checks the defaults and copying of the per-image record, the edge-curve helpers and the building
 * of a record from a path. Blocks are compared byte by byte, so a member lost in copying shows
 * without being named. The record tests need a real picture in a temporary folder for the size,
 * while the video cases use paths that do not exist.
 */
#include "core/EdgeGeometry.h"
#include "core/PublicData.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgcodecs.hpp>

namespace {

TEST(ImageUnitCells, Defaults) {
    const ImageUnitCells r;
    EXPECT_TRUE(r.strFilePath.empty() && r.strSourcePath.empty() && r.strBasePath.empty() &&
                r.strImportCopyPath.empty() && r.strSparePath.empty());
    EXPECT_EQ(r.bySplitOrder, 1);
    EXPECT_EQ(r.processParam.nJpegQuality, 70);
    EXPECT_EQ(r.processParam.nParam76, 2);
    // The two non-zero defaults are cleared in a copy. If the rest then equals a zeroed block, no
    // other entry has a default of its own.
    ImageProcessParam p = r.processParam;
    p.nJpegQuality = 0;
    p.nParam76 = 0;
    const ImageProcessParam zero{};
    EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0);
    const EdgeAdjustRecord zeroEdges{};
    EXPECT_EQ(std::memcmp(&r.edgeRecord.Get(), &zeroEdges, sizeof zeroEdges), 0);
    EXPECT_EQ(r.nDpi + r.nColorClass + r.nScanStyle + r.nColorMode + r.nIntensityLevel + r.nHalfPage + r.nRightHalf +
                  r.nMediaKind + r.bFrontSide + r.nPaperType + r.nOrientation + r.nWidth + r.nHeight,
              0);
}

TEST(ImageUnitCells, CopiesKeepEveryByteOfTheBlocks) {
    ImageUnitCells a;
    a.strFilePath = "/p/IMG_1.jpg";
    a.cutResult.corners[3] = {3.5f, 4.5f};
    EdgeAdjustRecord& e = a.edgeRecord.Edit();
    // Each byte holds the low 8 bits of its index, so byte 1000 is 1000 - 768 = 232, and a shifted
    // or shortened copy would differ.
    for (std::size_t i = 0; i < sizeof e; ++i) reinterpret_cast<unsigned char*>(&e)[i] = static_cast<unsigned char>(i);
    ImageUnitCells b = a;
    EXPECT_EQ(std::memcmp(&b.edgeRecord.Get(), &a.edgeRecord.Get(), sizeof(EdgeAdjustRecord)), 0);
    // Equal bytes at different addresses show a deep copy: the two records do not share a block.
    EXPECT_NE(&b.edgeRecord.Get(), &a.edgeRecord.Get());
    EXPECT_EQ(std::memcmp(&b.cutResult, &a.cutResult, sizeof a.cutResult), 0);
    // Changing the copy leaves the original alone.
    b.edgeRecord.Edit().RT.pointCount = -7;
    EXPECT_NE(a.edgeRecord.Get().RT.pointCount, -7);
    // Self-assignment leaves the record unchanged.
    ImageUnitCells& self = a;
    a = self;
    EXPECT_EQ(a.strFilePath, "/p/IMG_1.jpg");
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&a.edgeRecord.Get())[1000], static_cast<unsigned char>(1000));
    // An all-zero record assigned over a written one clears it.
    b = ImageUnitCells();
    // The temporary has no block, so the assignment drops the written one and Get() falls back to
    // the shared zeros.
    EXPECT_EQ(b.edgeRecord.Get().RT.pointCount, 0);
    // Assigning the record's own block is harmless.
    a.edgeRecord = a.edgeRecord.Get();
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&a.edgeRecord.Get())[77], 77);
}

TEST(EdgeGeometry, ScaleAndTests) {
    EdgeCurve curve{};
    // The count covers two points although a third is filled in, so scaling past the count would
    // change points[2].
    curve.pointCount = 2;
    curve.points[0] = {1, 2};
    curve.points[1] = {3, 4};
    curve.points[2] = {5, 6};
    curve.ctrlCount = 1;
    curve.ctrlPoints[0] = {10, 20};
    curve.ctrlPoints[1] = {7, 7};
    ScaleCurve(curve, 0.5f);
    EXPECT_FLOAT_EQ(curve.points[1].x, 1.5f);
    EXPECT_FLOAT_EQ(curve.points[1].y, 2.0f);
    EXPECT_FLOAT_EQ(curve.points[2].x, 5.0f);  // beyond the count: unchanged
    EXPECT_FLOAT_EQ(curve.ctrlPoints[0].y, 10.0f);
    EXPECT_FLOAT_EQ(curve.ctrlPoints[1].x, 7.0f);
    EXPECT_EQ(curve.pointCount, 2);
    // Counts beyond the arrays stop at their ends.
    curve.pointCount = 1 << 30;
    curve.ctrlCount = -5;
    ScaleCurve(curve, 2.0f);
    EXPECT_FLOAT_EQ(curve.points[kEdgeCurveMaxPoints - 1].x, 0.0f);
    EXPECT_FLOAT_EQ(curve.ctrlPoints[0].y, 10.0f);

    EXPECT_TRUE(IsAspect4To3(1600, 1200));
    EXPECT_FALSE(IsAspect4To3(1920, 1080));
    // The test is loose: 3 x 2, a ratio of 1.5, still passes, while 1920 x 1080, about 1.78, does
    // not.
    EXPECT_TRUE(IsAspect4To3(3, 2));
    const PG_Point2f c = ClampPoint2f({-5, 500}, 0, 0, 100, 400);
    EXPECT_FLOAT_EQ(c.x, 0);
    EXPECT_FLOAT_EQ(c.y, 400);
    // The limits are left, top, right, bottom. With left 10 beyond right 5, the right limit wins.
    EXPECT_FLOAT_EQ(ClampPoint2f({50, 50}, 10, 0, 5, 100).x, 5);
}

TEST(FileRecords, MakeFileRecord) {
    const auto dir = yp::testing::MakeTempDir("rec");
    const std::string jpg = (dir / "Page 1.jpg").string();
    cv::imwrite(jpg, cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    // The copy's folder may come with or without a closing slash; the path gets exactly one either
    // way.
    ImageUnitCells r = CPublicData::MakeFileRecord(jpg, "/tmp/PlimbTemp/base4imp/3");
    EXPECT_EQ(r.strFilePath, jpg);
    EXPECT_EQ(r.strImportCopyPath, "/tmp/PlimbTemp/base4imp/3/Page 1.jpg");
    EXPECT_EQ(r.nMediaKind, 0);
    EXPECT_EQ(r.nWidth, 40);
    EXPECT_EQ(r.nHeight, 30);
    EXPECT_EQ(r.bySplitOrder, 1);
    // Only a lower-case "mp4" marks a video; a missing file leaves 0 x 0.
    EXPECT_EQ(CPublicData::MakeFileRecord("/none/clip.mp4", "/t/").nMediaKind, 1);
    EXPECT_EQ(CPublicData::MakeFileRecord("/none/clip.mp4", "/t/").strImportCopyPath, "/t/clip.mp4");
    EXPECT_EQ(CPublicData::MakeFileRecord("/none/clip.MP4", "/t").nMediaKind, 0);
    // The text after the last dot decides, so an "mp4" in the middle of the name does not count.
    EXPECT_EQ(CPublicData::MakeFileRecord("/none/clip.mp4.jpg", "/t").nMediaKind, 0);
    EXPECT_EQ(CPublicData::MakeFileRecord("/none/clip.mp4", "/t").nWidth, 0);
}

}  // namespace
