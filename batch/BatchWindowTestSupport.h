#pragma once
// The batch window tests' ground: a host with checked files, a list of
// records for them, pictures, the log, and opening a window modally from
// the loop so that the test drives it by control name.
#include "batch/BatchFileHost.h"
#include "batch/BatchWindowLaunch.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/ui/UiTestSetup.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace batch_test {

namespace fs = std::filesystem;

// The main window's side: its checked files (JPEG or not) and the removals.
struct FakeHost : IBatchFileHost {
    std::vector<CheckedFile> checked;
    std::vector<bool> jpeg;  // per checked file; all JPEG when empty
    std::vector<std::pair<int, bool>> deleted;
    std::vector<CheckedFile> GetCheckedItems(bool allKinds) override {
        std::vector<CheckedFile> out;
        for (std::size_t i = 0; i < checked.size(); ++i)
            if (allKinds || jpeg.empty() || jpeg[i]) out.push_back(checked[i]);
        return out;
    }
    void DeleteImageFile(int index, bool recycle) override { deleted.emplace_back(index, recycle); }
};

// A page of light paper with dark lines, dark in its top-left corner.
inline cv::Mat Page(int w, int h) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(225, 230, 232));
    for (int y = h / 8; y < h - h / 8; y += std::max(6, h / 12))
        cv::line(m, {w / 8, y}, {w - w / 8, y}, cv::Scalar(40, 40, 40), std::max(1, h / 80));
    m(cv::Rect(0, 0, w / 4, h / 4)).setTo(cv::Scalar(30, 30, 30));
    return m;
}

class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("batchwin");
        g_LogWriter.Init((dir / "log").string() + "/");
        WorkingFolders.m_strTempDir = (dir / "temp").string() + "/";
        fs::create_directories(WorkingFolders.m_strTempDir);
        ui_test::FreshSettings();
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    void TearDown() override {
        g_LogWriter.Close();
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.clear();
    }
    // A JPEG at dir/name, checked and in the list (its record's working file).
    std::string AddPicture(const std::string& name, cv::Mat picture, int dpi = 200, bool checked = true) {
        const std::string path = (dir / name).string();
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", picture, bytes);
        EXPECT_TRUE(WriteJpegAtomically(path, bytes, dpi));
        return AddEntry(path, checked, true);
    }
    std::string AddEntry(const std::string& path, bool checked, bool jpeg) {
        ImageUnitCells cell;
        cell.strFilePath = path;
        int index = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(FileListLock());
            g_vecFileList.push_back(cell);
            index = static_cast<int>(g_vecFileList.size()) - 1;
        }
        if (checked) {
            host.checked.push_back({path, index});
            host.jpeg.push_back(jpeg);
        }
        return path;
    }
    std::string Log() const {
        return g_LogWriter.FilePath().empty() ? "" : yp::testing::ReadFile(g_LogWriter.FilePath());
    }
    // Opens window modally from the loop; drive(hwnd) runs once it is up.
    // Returns the close code.
    UINT Run(CWindowWnd& window, const std::function<void(HWND)>& drive, const char* title = "batch") {
        DuiTest::Later([&] {
            HWND h = nullptr;
            DuiTest::PumpUntil([&] { return (h = window.GetHWND()) != nullptr && IsWindowVisible(h); });
            DuiTest::Render(h);  // lays the window out: "windowinit" has run
            drive(h);
        });
        ui_test::Watchdog("UISkinPickerDialog", 20000);
        return OpenBatchWindow(window, nullptr, title);
    }
    // Renders the open window into the test output folder.
    void Render(HWND h, const std::string& name) {
        EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (name + ".png")).string()));
    }
    // Closes the next message box with OK and keeps its text.
    void AnswerMessage(std::string* text) {
        DuiTest::WhenWindowOpens("MsgDialog", [text](HWND h) {
            if (text) *text = DuiTest::TextOf(h, "MsgContent");
            DuiTest::Click(h, "OkButton");
        });
    }

    fs::path dir;
    FakeHost host;
};

}  // namespace batch_test
