/*
 * Sets up a window test around one ImageControlEx3 and the global state it works with. SetUp gives
 * each test its own temporary folder, log and manual folder and an empty file list. A test then
 * fills the list through List, calls Open to build the window and Enter to put the control into a
 * mode. The free functions supply the input: drawn book scenes, JPEG files with a set density, and
 * list records that point at them. TearDown destroys the window, empties the shared list and
 * closes the log.
 */
#pragma once
// The host window of the page-edge control's tests and bench: the control
// at (10, 10, 810, 610) in a panel, an owner that counts its calls, spread
// and page captures written as the scan window leaves them.
#include "canvas/CanvasTestSupport.h"
#include "canvas/ImageControlEx3.h"
#include "core/FileListAccess.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/PictureDensity.h"
#include "platform/book_scene/BookScene.h"
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace edge_test {

namespace fs = std::filesystem;

struct CountingOwner : IEdgeControlOwner {
    void EnableAuxActionButtons() override { ++enabled; }
    void LeaveAuxProcess() override { ++left; }
    int enabled = 0;
    int left = 0;
};

// The window's 840 by 640 less the inset of 10 on every side leaves 820 by 620, so the control
// gets its full 800 by 600 with its corner at (10, 10), the offset that At adds.
inline const char* kHost =
    R"(<Window size="840,640"><VerticalLayout name="root" bkcolor="#FF2A2A2A" inset="10,10,10,10">
  <HorizontalLayout name="panel"><EdgeView name="edge" width="800" height="600" /></HorizontalLayout>
  </VerticalLayout></Window>)";

// The picture is encoded in memory first, because the density is set in the encoded bytes before
// they reach the disk. Missing parent folders are created, and the path comes back as the string
// the records hold.
inline std::string WriteJpeg(const fs::path& path, const cv::Mat& picture, int dpi) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    yp::base::SetPictureDpi(bytes, dpi);
    fs::create_directories(path.parent_path());
    yp::testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path.string();
}

// -1 means the density could not be read, which keeps a failed read apart from a reported value.
inline int DpiOfFile(const std::string& path) {
    yp::base::PictureDensity d;
    return yp::base::ReadPictureFileDensity(path, &d) ? d.DpiOrDefault() : -1;
}

inline cv::Mat SceneImage(bool spread, int width, int height, std::uint64_t seed = 5) {
    yp::book_scene::SceneSetup s;
    s.size = {width, height};
    s.layout = spread ? yp::book_scene::Layout::Spread : yp::book_scene::Layout::Page;
    s.curl = 0.4f;
    s.seed = seed;
    s.masks = false;
    return yp::book_scene::MakeScene(s).image;
}

// The three files of one capture (source, processed page, shown file) with
// its record.
inline ImageUnitCells CaptureRecord(const fs::path& dir, const std::string& title, const cv::Mat& source, int scanStyle,
                                    int splitOrder, int dpi) {
    ImageUnitCells r;
    r.strSourcePath = WriteJpeg(dir / "sources" / (title + ".jpg"), source, dpi);
    // The processed page is a plain grey picture 200 wide and 300 high whatever the source looks
    // like, so the base and shown files differ from the source in size and content.
    const cv::Mat page(300, 200, CV_8UC3, cv::Scalar(200, 200, 200));
    r.strBasePath = WriteJpeg(dir / "base" / (title + ".jpg"), page, dpi);
    r.strFilePath = WriteJpeg(dir / "storage" / (title + ".jpg"), page, dpi);
    r.nScanStyle = scanStyle;
    r.bySplitOrder = static_cast<std::uint8_t>(splitOrder);
    r.nColorMode = 1;
    return r;
}

// A page of one file whose stored corners are the crop quadrilateral.
inline ImageUnitCells CutRecord(const std::string& path, PG_Point2f c0, PG_Point2f c1, PG_Point2f c2, PG_Point2f c3) {
    ImageUnitCells r;
    r.strSourcePath = path;
    r.strFilePath = path;
    r.cutResult.corners[0] = c0;
    r.cutResult.corners[1] = c1;
    r.cutResult.corners[2] = c2;
    r.cutResult.corners[3] = c3;
    return r;
}

class EdgeTest : public duitest::WindowTest {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        dir = yp::testing::MakeTempDir("edge");
        g_LogWriter.Init((dir / "log").string() + "/");
        WorkingFolders.m_strManualDir = (dir / "manual").string() + "/";
        // The lock is held until SetUp returns; the list is global, so records of an earlier test
        // must not carry over.
        std::lock_guard lock(FileListLock());
        g_vecFileList.clear();
    }
    void TearDown() override {
        // The window goes while the list and the log still exist. hwnd is null in a test that
        // never called Open.
        if (hwnd) ::DestroyWindow(hwnd);
        {
            // The inner block gives the lock back before the log is closed.
            std::lock_guard lock(FileListLock());
            g_vecFileList.clear();
        }
        g_LogWriter.Close();
        duitest::WindowTest::TearDown();
    }
    // The host window of skin; make builds the control (a plain one when
    // not given).
    void Open(const char* skin = kHost, std::function<ImageControlEx3*(IEdgeControlOwner*)> make = nullptr) {
        window = std::make_unique<duitest::TestWindow>(skin);
        // The factory has to be in place before OpenAndInit, which builds the controls from the
        // skin. It answers for the "EdgeView" tag alone and returns null for other tags.
        window->factory = [this, make](LPCTSTR tag) -> CControlUI* {
            if (!DuiEqualNoCase(tag, "EdgeView")) return nullptr;
            return make ? make(&owner) : new ImageControlEx3(&owner);
        };
        hwnd = duitest::OpenAndInit(*window);
        edge = static_cast<ImageControlEx3*>(window->Ctl("edge"));
        // A failed ASSERT leaves only Open, not the test that called it, so the caller still runs
        // on with a null edge.
        ASSERT_NE(edge, nullptr);
    }
    // Enters a mode on a file as the main window does.
    void Enter(int mode, const std::string& source, const std::string& dest, int index, int vw = 800, int vh = 600) {
        edge->SetViewSize(vw, vh);
        edge->SetMode(mode);
        edge->ResetEditState();
        edge->SetFileIndex(index);
        edge->SetImageFile(source);
        edge->SetDestFile(dest);
        // Mode 1 draws the page-edge overlay; any other mode is treated as a crop, whose points
        // are set up before they are drawn.
        if (mode == 1) {
            edge->DrawEdgeOverlay();
        } else {
            edge->InitCutPoints();
            edge->DrawCutOverlay();
        }
    }
    void List(std::vector<ImageUnitCells> records) {
        std::lock_guard lock(FileListLock());
        g_vecFileList = std::move(records);
    }
    // A view point to the host window (the control's corner is at 10, 10).
    static POINT At(float x, float y) { return POINT{static_cast<LONG>(x) + 10, static_cast<LONG>(y) + 10}; }
    std::string Log() const { return yp::testing::ReadFile(g_LogWriter.FilePath()); }

    fs::path dir;
    // Declared before window, so it is destroyed after it: the control holds a pointer to this
    // owner.
    CountingOwner owner;
    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
    ImageControlEx3* edge = nullptr;
};

}  // namespace edge_test
