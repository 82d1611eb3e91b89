// Layout of the main window (the side menu, its width setting, the start
// mode) and its frame handlers: size, hit test, buttons, mouse and wheel.
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/LanguageXml.h"
#include "core/SystemHelpers.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/DcDrawing.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "main_window/SideMenuLayout.h"

#include <algorithm>

namespace {

// Places the side menu with the parts that depend on its width, and handles the size, hit test,
// mouse and wheel messages of the frame. ComputeSideMenuRects turns the menu's width into the
// places of mask, strip and shadow. InitLayout starts from the stored width, a drag on the strip
// changes it from button down through the mouse moves, and the release writes it back to the
// settings. Messages go on to WindowImplBase, except for the hit test, the size limits and a
// release over a playing video.
constexpr int kInitialMenuTop = 40;

// Right and bottom are outside, so two rectangles that share an edge never both contain a point:
// with right = 100, x = 99 is inside and x = 100 is not.
bool Contains(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

POINT CursorInClient(HWND hwnd) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    return pt;
}

}  // namespace

// Controls are looked up by name and skipped if the skin lacks them. The background's size is read
// here, so it has to be laid out before this call for the menu to get its height.
void MainWindow::InitLayout() {
    // 1. Label widths for the language's font.
    std::string face;
    if (g_strLanguage == "jpn")
        face = "MS Gothic";
    else if (IsWindowsXPorLater())
        face = "微软雅黑";
    if (CControlUI* label = Find("ListSelectAllLabel"))
        label->SetFixedWidth(MeasureTextWidth(nullptr, label->GetDisplayText(), face, 16));
    for (LPCTSTR name : {"BatchProcessLabel", "FileOutputLabel"})
        if (CControlUI* label = Find(name))
            label->SetFixedWidth(MeasureTextWidth(nullptr, label->GetDisplayText(), face, 16) + 4);

    // 2-3. The side menu at its stored width.
    const int width = MenuWidthFromSetting(g_ConctrlIni.ReadIniString("TelescopicMenu", "TelescopicMenuWidth", ""),
                                           g_bStartInVideoMode != 0);
    CControlUI* background = Find("background");
    const int bottom = background ? background->GetHeight() : 0;
    const int backgroundWidth = background ? background->GetWidth() : 0;
    CControlUI* menu = Find("TelescopicMenu");
    // Without a background the height is 0; the maximum then gives an empty rectangle from 40 to
    // 40 instead of one with its bottom above its top.
    if (menu) menu->SetPos(RECT{0, kInitialMenuTop, width, std::max(bottom, kInitialMenuTop)});
    // Read back after SetPos, so the other parts follow the width the menu really has and not the
    // one asked for.
    const int placed = menu ? menu->GetWidth() : width;
    const SideMenuRects rects =
        ComputeSideMenuRects(placed, kInitialMenuTop, std::max(bottom, kInitialMenuTop), backgroundWidth);
    if (CControlUI* mask = Find("TelescopicMenuMask")) mask->SetPos(rects.mask);
    if (CControlUI* strip = Find("MouseArea")) strip->SetPos(rects.strip);
    if (CControlUI* shadow = Find("FileListShadowVer")) shadow->SetPos(rects.shadow);
    if (CControlUI* pad = Find("ctrl_pad_imgpanel")) pad->SetFixedWidth(rects.strip.right);

    // 4. The file list's scroll bar.
    if (m_pFileList) {
        if (CScrollBarUI* bar = m_pFileList->GetVerticalScrollBar()) {
            bar->SetFixedWidth(6);
            bar->SetShowButton1(false);
            bar->SetShowButton2(false);
            bar->SetBkNormalImage("../FileListBK.png");
            bar->SetBkHotImage("../FileListBK.png");
            bar->SetBkPushedImage("../FileListBK.png");
            bar->SetBkDisabledImage("../FileListBK.png");
            bar->SetRailNormalImage("");
            bar->SetRailHotImage("");
            bar->SetRailPushedImage("");
            bar->SetRailDisabledImage("");
            bar->SetThumbNormalImage("../FileListThumb.png");
            bar->SetThumbHotImage("../FileListThumb.png");
            bar->SetThumbPushedImage("../FileListThumb.png");
            bar->SetThumbDisabledImage("../FileListThumb.png");
        }
    }
}

// The image panel moved: the menu, the strip and the shadow follow it.
void MainWindow::LayoutSideMenu() {
    CControlUI* title = Find("horTitle");
    CControlUI* background = Find("background");
    CControlUI* menu = Find("TelescopicMenu");
    if (!title || !background || !menu) return;
    const int top = title->GetHeight();
    const int bottom = std::max(background->GetHeight(), top);
    // Left and right are kept, so a width set by dragging survives; top and bottom alone follow
    // the title and the background.
    RECT rc = menu->GetPos();
    rc.top = top;
    rc.bottom = bottom;
    menu->SetPos(rc);
    // The right edge can serve as the width because InitLayout and OnMouseMove both place the menu
    // at x = 0.
    const SideMenuRects rects = ComputeSideMenuRects(menu->GetPos().right, top, bottom, background->GetWidth());
    if (CControlUI* strip = Find("MouseArea")) strip->SetPos(rects.strip);
    if (CControlUI* shadow = Find("FileListShadowVer")) shadow->SetPos(rects.shadow);
}

// Hiding MouseArea in video mode also rules out dragging the menu, since OnLButtonDown starts a
// drag only on a visible strip.
void MainWindow::ApplyStartMode(bool videoMode) {
    for (LPCTSTR name : {"MouseArea", "TelescopicMenuMask", "TelescopicMenu", "horScan", "ctrl_pad_imgpanel"})
        ShowControl(name, !videoMode);
    // Hidden for video mode but not shown for the other one, where its visibility stays as it is.
    if (videoMode) ShowControl("ImageToolPanel", false);
    ShowControl("horVideo", videoMode);
    // The skin's empty-list hint names the scan and import buttons this mode hides.
    if (CControlUI* hint = videoMode ? Find("ScannerListTipText") : nullptr)
        hint->SetText("点击“开始演示”进入展台模式，拍下的照片和录像会列在这里");
    m_PaintManager.NeedUpdate();
}

// Uses the cursor's position at the time of the call, not the point carried by a message.
// GetCursorPos gives screen coordinates, hence the conversion before the comparison.
int MainWindow::IsCursorOverImagePanel() {
    if (!m_pImagePanel) return 0;
    return Contains(m_pImagePanel->GetPos(), CursorInClient(m_hWnd)) ? 1 : 0;
}

// The refit is put off by 50 ms in both branches. Setting a timer with the same id restarts it, so
// a quick run of size messages leads to one refit after the last of them.
LRESULT MainWindow::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (IsIconic(m_hWnd)) {
        m_bMinimized = 1;
    } else {
        m_bMinimized = 0;
        // The window is kept in full screen: a size message that finds it neither minimised nor
        // full screen puts it there.
        if (!IsFullScreen()) {
            CWindowWnd::ShowWindow(true, true);
            FullScreen(true);
        }
    }
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
    return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

LRESULT MainWindow::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
    return DuiCaptionHitTest(m_hWnd, m_PaintManager, lParam);
}

LRESULT MainWindow::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    DuiFillMinMaxInfo(m_hWnd, m_PaintManager, reinterpret_cast<MINMAXINFO*>(lParam));
    // FALSE lets the message go on to the further handling after the limits are filled in.
    bHandled = FALSE;
    return 0;
}

LRESULT MainWindow::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    CControlUI* strip = Find("MouseArea");
    CControlUI* menu = Find("TelescopicMenu");
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (strip && menu && strip->IsVisible() && Contains(strip->GetPos(), pt)) {
        m_bMenuDragging = 1;
        // Start point and start width are both kept, because each move works out the width from
        // them.
        m_nDragStartX = pt.x;
        m_nDragStartWidth = menu->GetWidth();
    }
    return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

LRESULT MainWindow::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    CControlUI* strip = Find("MouseArea");
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (strip && strip->IsVisible() && Contains(strip->GetPos(), pt)) ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
    if (m_bMenuDragging) {
        CControlUI* title = Find("horTitle");
        CControlUI* background = Find("background");
        CControlUI* menu = Find("TelescopicMenu");
        if (title && background && menu) {
            // Worked out from the values at button down and not from the last move, so small
            // errors don't add up during a drag.
            const int w = DraggedMenuWidth(m_nDragStartWidth, m_nDragStartX, pt.x);
            const int top = title->GetHeight();
            const int bottom = std::max(background->GetHeight(), top);
            menu->SetPos(RECT{0, top, w, bottom});
            // Mask, strip and pad are set from the menu's width as placed, so the strip stays at
            // the menu's edge while it is dragged.
            const SideMenuRects rects = ComputeSideMenuRects(menu->GetWidth(), top, bottom, background->GetWidth());
            if (CControlUI* mask = Find("TelescopicMenuMask")) mask->SetPos(rects.mask);
            if (strip) strip->SetPos(rects.strip);
            if (CControlUI* pad = Find("ctrl_pad_imgpanel")) pad->SetFixedWidth(rects.strip.right);
        }
    }
    return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

LRESULT MainWindow::OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // A release away from the image panel also ends a drag of the image control, which would
    // otherwise stay set.
    if (!IsCursorOverImagePanel() && m_pImageCtrl) m_pImageCtrl->m_bDragging = 0;
    CControlUI* strip = Find("MouseArea");
    CControlUI* menu = Find("TelescopicMenu");
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A release on the strip stores the width even if no drag was under way.
    if (strip && menu && strip->IsVisible() && Contains(strip->GetPos(), pt)) {
        m_bMenuDragging = 0;
        g_ConctrlIni.WriteIniInt("TelescopicMenu", "TelescopicMenuWidth", menu->GetWidth());
    } else if (m_bMenuDragging) {
        // A drag may end with the pointer off the strip. The flag then takes care that the drag is
        // closed, the arrow cursor returns and the width is stored.
        m_bMenuDragging = 0;
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        if (menu) g_ConctrlIni.WriteIniInt("TelescopicMenu", "TelescopicMenuWidth", menu->GetWidth());
    }
    // While a local video plays, a release over the playback area stays with it.
    if (m_nPlayState != 0 && m_pImagePanel && menu) {
        RECT area = m_pImagePanel->GetPos();
        // The part of the panel up to the strip's right edge is cut off, so releases on the menu
        // and the strip still reach the base class. With the menu ending at 200, the area starts
        // at 200 + kDragStripWidth.
        area.left = menu->GetPos().right + kDragStripWidth;
        if (Contains(area, pt)) return 0;
    }
    return WindowImplBase::OnLButtonUp(uMsg, wParam, lParam, bHandled);
}

LRESULT MainWindow::OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The wheel's point is in screen coordinates.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(m_hWnd, &pt);
    const bool overPanel = m_pImagePanel && Contains(m_pImagePanel->GetPos(), pt);
    // In tool modes 1, 2 and 3 the wheel does not zoom, but the message still goes to the base
    // class.
    if (overPanel && m_nToolMode != 1 && m_nToolMode != 2 && m_nToolMode != 3) {
        // A negative delta means the wheel was turned towards the user, so -120 zooms out and 120
        // zooms in, with the pointer's client position passed along.
        if (GET_WHEEL_DELTA_WPARAM(wParam) < 0)
            ZoomOut(pt);
        else
            ZoomIn(pt);
    }
    return WindowImplBase::OnMouseWheel(uMsg, wParam, lParam, bHandled);
}
