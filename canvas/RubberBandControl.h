#pragma once
// The crop frame: a floating control whose own rectangle is the frame. It is
// moved as a whole or resized by its corners and edges (in edge-only mode by
// the edges its mask allows), kept inside a limit rectangle and never smaller
// than 6 x 6 pixels; every change is posted to an owner window.
#include "platform/dui/UIlib.h"

#include <cstdint>
#include <string>

class RubberBandControl : public CControlUI {
public:
    // Parts of the frame under the pointer.
    enum HitCode {
        kHitNone = 0,
        kHitTop = 1,
        kHitBottom = 2,
        kHitLeft = 3,
        kHitRight = 4,
        kHitTopLeft = 5,
        kHitBottomRight = 6,
        kHitBottomLeft = 7,
        kHitTopRight = 8,
        kHitInside = 9,
    };
    // lParam of the owner message: the rectangle changed (SetPos), one drag
    // step, a drag ended or the frame was placed by code.
    static constexpr LPARAM kChangedPos = 0;
    static constexpr LPARAM kChangedDragStep = UIEVENT_MOUSEMOVE;
    static constexpr LPARAM kChangedDone = UIEVENT_BUTTONUP;
    // Distance at which the pointer is on an edge or corner.
    static constexpr int kGrabDistance = 10;
    // Width or height at or below which a resize is refused.
    static constexpr int kMinRefusedSide = 5;

    RubberBandControl();
    ~RubberBandControl() override;

    LPCTSTR GetClass() const override;               // "RubberBandControlUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "RubberBandControl"

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;

    void SetFrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetNotifyWindow(HWND hwnd, uint32_t msg);
    void SetEdgeOnlyMode(int32_t on) { m_bEdgeOnly = on; }
    int32_t GetEdgeOnlyMode() const { return m_bEdgeOnly; }
    void SetEdgeMask(uint16_t mask) { m_wEdgeMask = mask; }
    void SetDragEnabled(int32_t on) { m_bDragEnabled = on; }
    void SetMargin(int32_t margin) { m_nMargin = margin; }
    void SetLimitRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // An empty path drops the picture.
    void SetImageFile(const std::string& path);
    int32_t IsDragging() const { return m_bDragging; }
    // Left and right of the rectangle become 0, without layout or message.
    void CollapseFrame();
    // The hit code of the point against the frame; sets its cursor.
    int32_t HitTest(int32_t x, int32_t y);

    int32_t GetHitCode() const { return m_nHitCode; }
    const std::string& GetImageFile() const { return m_strImagePath; }

private:
    void Post(LPARAM what);
    RECT Limit() const;
    void OnMouseMove(TEventUI& event);
    void MoveBy(POINT pt);
    void ResizeTo(POINT pt, TEventUI& event);
    void ReleaseImage();

    POINT m_ptLast;
    RECT m_rcDrag;
    int32_t m_bDragging = 0;
    TImageInfo* m_image = nullptr;
    RECT m_rcImage;  // left, top, width, height; all 0 without a picture
    std::string m_strImagePath;
    int32_t m_nHitCode = kHitNone;
    int32_t m_nMargin = 0;
    RECT m_rcLimit;
    int32_t m_bHasLimit = 0;
    HWND m_hNotifyWnd = nullptr;
    uint32_t m_nNotifyMsg = 0;
    int32_t m_bEdgeOnly = 0;
    uint16_t m_wEdgeMask = 15;
    int32_t m_bDragEnabled = 1;
};
