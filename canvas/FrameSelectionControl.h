#pragma once
// The frame selection laid over the scan window's live picture: one frame
// drawn by dragging, moved and resized by its border, corners and edge
// handles, drawn anew by a press outside it, deleted by a double click. The
// frames are program-wide (g_vecSelectFrames); every new control starts
// without any.
#include "canvas/FrameControl.h"

#include <vector>

extern std::vector<CFrameControl> g_vecSelectFrames;

class FrameSelectionControl : public CControlUI {
public:
    // owner: the control the frames lie over (the live picture); the
    // relative rectangles are measured from its top-left corner (from this
    // control's when null).
    explicit FrameSelectionControl(CControlUI* owner);
    ~FrameSelectionControl() override;

    LPCTSTR GetClass() const override;  // "FrameSelectionControlUI"
    UINT GetControlFlags() const override;
    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;

    // Per frame, in list order: its rectangle relative to the owner, at
    // least 2 x 2, as of the end of its last drag.
    const std::vector<RECT>& GetFrameRects() const { return m_vecFrameRects; }

private:
    RECT RelativeRect(const CFrameControl& frame) const;

    CControlUI* m_pOwner;
    int32_t m_nActive = -1;
    std::vector<RECT> m_vecFrameRects;
};
