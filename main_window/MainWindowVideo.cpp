// Playing a video of the file list in the image area: the three buttons,
// the position bar, the player's progress and end messages.
#include "core/FileListAccess.h"
#include "core/ImageUnitCells.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "main_window/SideMenuLayout.h"
#include "main_window/VideoPlayback.h"
#include "platform/grabber/YelkCammerGrabberImp.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

// Plays the video of the selected list row over the image panel and prepares its first frame as a
// still for when nothing plays. Clicks, double clicks and the position bar arrive in OnVideoEvent,
// which plays, pauses, stops or seeks; the player's progress records arrive in OnPlayProgress.
// They share m_nPlayState (0 stopped, 1 playing, 2 set by a pause) and m_llPlayDuration, in
// seconds and positive from a successful open until the stop. The player is made at the first play
// and outlives a stop. Its picture starts right of the side menu unless g_bStartInVideoMode is
// set.
RECT MainWindow::VideoArea() const {
    RECT rc = m_pImagePanel ? m_pImagePanel->GetPos() : RECT{};
    if (!g_bStartInVideoMode)
        if (CControlUI* menu = Find("TelescopicMenu")) rc.left = menu->GetPos().right + kDragStripWidth;
    return rc;
}

// The video comes from the list's current selection, not from the argument. State 0 opens it and
// state 2 lifts the pause; in state 1 neither branch runs, so a second play request does not
// restart the video.
void MainWindow::PlayLocalVideo(int) {
    if (!m_pPlayer) {
        const RECT rc = m_pImagePanel ? m_pImagePanel->GetPos() : RECT{};
        m_pPlayer = CYelkCammerGrabberImp::CreateSelfInstance(m_hWnd, rc.left, rc.top, rc.right, rc.bottom);
        m_pPlayer->SetLogFile(CPublicData::GetInfoDir() + "QX_log/Vidrel.log");
    }
    // Set before the file is opened, so that this window is already the receiver when the first
    // progress or finish message is due.
    m_pPlayer->SetNotifyWindow(m_hWnd);
    m_pPlayer->SetProgressMessage(WM_VIDEO_PLAY_PROGRESS);
    m_pPlayer->SetFinishMessage(WM_VIDEO_FINISH);
    if (m_nPlayState == 0) {
        const RECT area = VideoArea();
        m_pPlayer->SetDisplayRect(area.left, area.top, area.right, area.bottom);
        m_pPlayer->SetNotifyWindow(m_hWnd);
        const int row = m_pFileList ? m_pFileList->GetCurSel() : -1;
        ImageUnitCells record;
        // Returning here leaves the state at 0 and the buttons as they were, so the next play
        // request starts afresh.
        if (row < 0 || !CopyFileRecord(row, &record)) return;
        m_strPlayFile = record.strFilePath;
        // Whole seconds, as PlayTimeText and the position bar take them; zero or less means the
        // file did not open.
        m_llPlayDuration = m_pPlayer->OpenMediaFile(m_strPlayFile);
        if (m_llPlayDuration <= 0) {
            // Nothing plays: the stopped layout stays and the user is told.
            LOG_ERROR("the video %s cannot be played", m_strPlayFile.c_str());
            m_llPlayDuration = 0;
            ShowMessageDialog(m_hWnd, FileLoadingFailedText());
            return;
        }
        m_nPlayState = 1;
        if (m_pPlayTime2) m_pPlayTime2->SetText(PlayTimeText(m_llPlayDuration).c_str());
        EnableControl("videoPlaybtnPlay", false);
        EnableControl("videoPlaybtnStop", true);
        EnableControl("videoPlaybtnPause", true);
        ShowControl("videoPlaybtnPlay", false);
        ShowControl("videoPlaybtnPause", true);
        if (m_pVideoPreviewImage) m_pVideoPreviewImage->SetVisible(false);
    } else if (m_nPlayState == 2) {
        ShowControl("videoPlaybtnPlay", false);
        ShowControl("videoPlaybtnPause", true);
        EnableControl("videoPlaybtnPause", true);
        m_pPlayer->PausePlayback(0);
    }
}

// Does nothing without an open video, since the duration is 0 before a successful open and after a
// stop. The play button takes the pause button's place, and its click leads back into the state 2
// branch of PlayLocalVideo.
void MainWindow::PauseLocalVideo() {
    if (m_llPlayDuration <= 0 || !m_pPlayer) return;
    m_pPlayer->PausePlayback(1);
    m_nPlayState = 2;
    EnableControl("videoPlaybtnPlay", true);
    EnableControl("videoPlaybtnStop", true);
    EnableControl("videoPlaybtnPause", false);
    ShowControl("videoPlaybtnPlay", true);
    ShowControl("videoPlaybtnPause", false);
}

void MainWindow::StopLocalVideo() {
    if (auto* bar = dynamic_cast<CProgressUI*>(m_pPlaySlider)) bar->SetValue(0);
    if (m_pPlayTime1) m_pPlayTime1->SetText("00:00:00");
    if (m_pPlayer) m_pPlayer->StopPlayback();
    // From here on OnPlayProgress frees records still waiting in the message queue, so a late one
    // cannot move the bar or the time again.
    m_nPlayState = 0;
    EnableControl("videoPlaybtnPlay", true);
    EnableControl("videoPlaybtnStop", false);
    EnableControl("videoPlaybtnPause", false);
    ShowControl("videoPlaybtnPlay", true);
    ShowControl("videoPlaybtnPause", false);
    if (m_pVideoPreviewImage) m_pVideoPreviewImage->SetVisible(true);
    m_llPlayDuration = 0;
}

// Each record that is not null must leave by one way: back through FreeEventRecord when it is
// dropped, or on to ShowPlaybackFrame when it is used.
void MainWindow::OnPlayProgress(VidrelRecord* record) {
    if (!m_pPlayer) return;
    if (m_nPlayState == 0) {
        m_pPlayer->FreeEventRecord(record);
        return;
    }
    if (DropProgressRecord(m_nProgressTick, record ? record->kind : 0)) {
        m_pPlayer->FreeEventRecord(record);
        return;
    }
    if (!record) return;
    // Milliseconds to whole seconds, rounded down: 65400 gives 65, the unit of m_llPlayDuration
    // that PlayBarValue compares it with.
    const std::int64_t s = record->value / 1000;
    if (auto* bar = dynamic_cast<CProgressUI*>(m_pPlaySlider)) bar->SetValue(PlayBarValue(s, m_llPlayDuration));
    if (m_pPlayTime1) {
        m_pPlayTime1->SetText(PlayTimeText(s).c_str());
        m_pPlayTime1->Invalidate();
    }
    // Worked out anew for each frame, so the picture follows a resized panel or a side menu that
    // opens or closes during playback.
    const RECT area = VideoArea();
    m_pPlayer->SetDisplayRect(area.left, area.top, area.right, area.bottom);
    m_pPlayer->ShowPlaybackFrame(record);
}

void MainWindow::ShowVideoStill(const std::string& path) {
    if (m_pPlayTime2) m_pPlayTime2->SetText("00:00:00");
    // Emptied first, so that any failure below makes PlaceVideoStill clear the image instead of
    // leaving the previous video's frame.
    m_strVideoStill.clear();
    // A grabber of its own, without a window, so reading the still does not disturb m_pPlayer. It
    // is released below on failure too, as the catch keeps an OpenCV error from skipping that.
    CYelkCammerGrabberImp* grabber = CYelkCammerGrabberImp::CreateSelfInstance(nullptr);
    int ms = 0, width = 0, height = 0;
    if (grabber->GetMediaInfo(path, &ms, &width, &height) && ms > 0 && m_pPlayTime2)
        m_pPlayTime2->SetText(PlayTimeText(ms / 1000).c_str());
    std::vector<std::uint8_t> bgr;
    if (grabber->GetFirstFrame(path, bgr, &width, &height) && width > 0 && height > 0) {
        const std::string still = WorkingFolders.m_strTempDir + "video_still.jpg";
        try {
            // The Mat only wraps the bytes of bgr, without a copy, and expects rows of width * 3
            // bytes with no padding.
            if (cv::imwrite(still, cv::Mat(height, width, CV_8UC3, bgr.data()))) {
                m_strVideoStill = still;
                m_szVideoStill = SIZE{width, height};
            }
        } catch (const cv::Exception& e) {
            LOG_ERROR("the first frame of %s was not written: %s", path.c_str(), e.what());
        }
    }
    grabber->Release();
    PlaceVideoStill();
}

// The still fills the image area, the frame fitted into it.
void MainWindow::PlaceVideoStill() {
    if (!m_pVideoPreviewImage) return;
    // Every still is written to the same file name, so the picture cached under it has to go, or
    // the previous video's frame would be shown again.
    m_PaintManager.RemoveImage(m_strVideoStill.c_str());
    if (m_strVideoStill.empty()) {
        m_pVideoPreviewImage->SetBkImage("");
        return;
    }
    const RECT area = m_pImagePanel ? m_pImagePanel->GetPos() : RECT{};
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    if (aw <= 0 || ah <= 0) return;
    // The smaller ratio keeps the whole frame inside the area. A 1920 x 1080 frame in a 960 x 800
    // area gives min(0.5, 0.74) = 0.5, so 960 x 540 at x 0, y 130, and dest='0,130,960,670'. The
    // offsets count from the area's own corner, not the window's.
    const double scale =
        std::min(static_cast<double>(aw) / m_szVideoStill.cx, static_cast<double>(ah) / m_szVideoStill.cy);
    const int w = static_cast<int>(m_szVideoStill.cx * scale), h = static_cast<int>(m_szVideoStill.cy * scale);
    const int x = (aw - w) / 2, y = (ah - h) / 2;
    char image[1024];
    std::snprintf(image, sizeof(image), "file='%s' dest='%d,%d,%d,%d'", m_strVideoStill.c_str(), x, y, x + w, y + h);
    m_pVideoPreviewImage->SetBkImage(image);
    m_pVideoPreviewImage->Invalidate();
}

// True when the event was one of the playback's.
bool MainWindow::OnVideoEvent(TNotifyUI& msg) {
    const std::string type = msg.sType;
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (type == DUI_MSGTYPE_CLICK) {
        if (name == "videoPlaybtnPlay")
            PlayLocalVideo(0);
        else if (name == "videoPlaybtnStop")
            StopLocalVideo();
        else if (name == "videoPlaybtnPause")
            PauseLocalVideo();
        else
            return false;
        return true;
    }
    if (type == DUI_MSGTYPE_ITEMDBCLICK) {
        const int row = m_pFileList ? m_pFileList->GetCurSel() : -1;
        ImageUnitCells record;
        // Only rows with a nonzero media kind play, yet the double click counts as handled for
        // every row.
        if (row >= 0 && CopyFileRecord(row, &record) && record.nMediaKind != 0) PlayLocalVideo(0);
        return true;
    }
    if (type == DUI_MSGTYPE_VALUECHANGED && name == "sliderPlay") {
        auto* bar = dynamic_cast<CProgressUI*>(msg.pSender);
        if (!bar) return true;
        const std::int64_t seconds =
            SeekSecondsOf(bar->GetValue(), bar->GetMinValue(), bar->GetMaxValue(), m_llPlayDuration);
        // A negative result means there is no position to seek to, so the bar goes back to its
        // start.
        if (seconds < 0) {
            bar->SetValue(bar->GetMinValue());
            return true;
        }
        if (m_pPlayer) {
            if (m_nPlayState == 2) m_pPlayer->PausePlayback(0);
            m_pPlayer->SeekPlayback(seconds);
        }
        return true;
    }
    if (type == DUI_MSGTYPE_ITEMSELECT && name == "video_combo") {
        // No preview control is bound to the main window: the choice is only recorded.
        auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
        // Index 1 gives 1; any other index, or a sender that is no combo box, gives 0.
        const int choice = combo && combo->GetCurSel() == 1 ? 1 : 0;
        if (combo && combo->GetCurSel() == m_nVideoSizeChoice) return true;
        m_nVideoSizeChoice = choice;
        return true;
    }
    return false;
}
