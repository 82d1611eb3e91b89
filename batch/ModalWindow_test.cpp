#include "batch/ModalWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

TEST(ColorModeBatch, BlockByModeAndEdition) {
    struct Case {
        int mode, level, quality;
        bool international, batch;
        int byte8, byte12, byte20, byte28, byte76;
    };
    const Case cases[] = {
        {1, 0, 0, false, true, 0, 0, 1, 70, 2},   {2, 3, 85, false, true, 3, 0, 2, 85, 2},
        {3, 3, 70, false, true, 3, 1, 3, 70, 2},  {3, 2, 70, true, true, 2, 2, 3, 70, 2},
        {5, 4, 0, true, false, 4, 0, 5, 70, 0},   {4, 3, 90, true, true, 0, 0, 4, 90, 2},
        {6, 3, 70, false, true, 0, 0, 0, 70, 2},  {9, 0, 70, false, true, 0, 0, 0, 70, 2},
        {7, 0, 70, false, false, 0, 0, 7, 70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const ImageProcessParam p = BuildColorBlock(c.mode, c.level, c.quality, c.international, c.batch);
        EXPECT_EQ(p.nParam08, c.byte8);
        EXPECT_EQ(p.nParam12, c.byte12);
        EXPECT_EQ(p.nTypeColor, c.byte20);
        EXPECT_EQ(p.nJpegQuality, c.byte28);
        EXPECT_EQ(p.nParam76, c.byte76);
    }
}

TEST(ColorModeBatch, RecordBookkeeping) {
    ImageUnitCells cell;
    cell.nColorMode = 2;
    cell.nIntensityLevel = 1;
    ColorModeRecord r;
    r.nColorMode = 5;
    r.nLevel = 3;
    r.outcome = CutOutcome::Failed;
    ApplyColorModeResult(r, cell);
    EXPECT_EQ(cell.nColorMode, 2) << "a failed conversion leaves the record";
    r.outcome = CutOutcome::Written;
    ApplyColorModeResult(r, cell);
    EXPECT_EQ(cell.nColorMode, 5);
    EXPECT_EQ(cell.nIntensityLevel, 3);
    EXPECT_EQ(cell.processParam.nTypeColor, 5);
    EXPECT_EQ(cell.processParam.nParam08, 3);
    // A synthesis page keeps its mode; its block gets the stored one.
    ImageUnitCells synthesis;
    synthesis.nColorMode = 4;
    synthesis.nScanStyle = 4;
    r.nCaptureKind = 4;
    ApplyColorModeResult(r, synthesis);
    EXPECT_EQ(synthesis.nColorMode, 4);
    EXPECT_EQ(synthesis.nIntensityLevel, 0);
    EXPECT_EQ(synthesis.processParam.nTypeColor, 4);
}

class ModalWindowTest : public BatchWindowTest {};

TEST_F(ModalWindowTest, PreviewFromTheFirstSourceBatchFromTheSecond) {
    Language zho("zho");
    // The working file shows red; the first colour source is a dark page,
    // the second a light one: grey tells which one was converted.
    const std::string working = AddPicture("work.jpg", cv::Mat(80, 60, CV_8UC3, cv::Scalar(0, 0, 200)), 240);
    auto write = [&](const char* name, int value) {
        const std::string p = (dir / name).string();
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", cv::Mat(80, 60, CV_8UC3, cv::Scalar::all(value)), bytes);
        EXPECT_TRUE(WriteJpegAtomically(p, bytes, 240));
        return p;
    };
    const std::string first = write("base.jpg", 60);
    const std::string second = write("import.jpg", 200);
    UpdateFileRecord(0, [&](ImageUnitCells& c) {
        c.strBasePath = first;
        c.strImportCopyPath = second;
    });
    CModalWindow window("ModalDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        EXPECT_FALSE(DuiTest::Find(h, "ScanCheckButton")->IsEnabled());
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（1/1）");
        DuiTest::Click(h, "BatchGray");
        EXPECT_EQ(window.GetColorMode(), 4);
        EXPECT_TRUE(DuiTest::Find(h, "ScanCheckButton")->IsEnabled());
        const cv::Mat preview = cv::imread(ModalPreviewPath(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(preview.empty());
        EXPECT_LT(preview.at<unsigned char>(40, 30), 100) << "from the first source";
        EXPECT_EQ(window.GetPreview()->GetImageFile(), first);
        DuiTest::Render(h);
        EXPECT_EQ(window.GetPreview()->GetPendingCommand(), 11 + 30) << "painted from the preview file";
        EXPECT_FALSE(window.GetPreview()->ViewImage().empty());
        Render(h, "ModalDialog_zho");
        DuiTest::Click(h, "ScanCheckButton");
        ::SendMessage(h, WM_CLOSE, 2, 0);
        EXPECT_TRUE(IsWindow(h)) << "refused while the group runs";
        EXPECT_EQ(window.GetGroupCount(), 1);
    });
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(window.GetDone(), 1);
    const cv::Mat out = cv::imread(working, cv::IMREAD_GRAYSCALE);
    EXPECT_GT(out.at<unsigned char>(40, 30), 150) << "converted from the second source";
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(working, &dpi));
    EXPECT_EQ(dpi, 240);
    ImageUnitCells cell;
    ASSERT_TRUE(CopyFileRecord(0, &cell));
    EXPECT_EQ(cell.nColorMode, 4);
    EXPECT_EQ(cell.processParam.nTypeColor, 4);
    EXPECT_EQ(cell.nWidth, 60);
}

TEST_F(ModalWindowTest, AFailedFileIsNamedAndItsRecordKept) {
    Language eng("eng");
    AddPicture("a.jpg", batch_test::Page(60, 80));
    UpdateFileRecord(0, [&](ImageUnitCells& c) {
        c.strImportCopyPath = (dir / "missing.jpg").string();
        c.nColorMode = 2;
    });
    CModalWindow window("ModalDialog.xml", &host);
    std::string failure;
    const UINT code = Run(window, [&](HWND h) {
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "ModalDialog eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "ModalDialog eng");
        Render(h, "ModalDialog_eng");
        DuiTest::Click(h, "BatchBW");
        AnswerMessage(&failure);
        DuiTest::Click(h, "ScanCheckButton");
    });
    EXPECT_EQ(code, 1u);
    EXPECT_NE(failure.find("a.jpg"), std::string::npos);
    ImageUnitCells cell;
    ASSERT_TRUE(CopyFileRecord(0, &cell));
    EXPECT_EQ(cell.nColorMode, 2);
}

}  // namespace
