#pragma once
// Several numbered rectangles drawn over a picture: drawn by dragging, moved
// and resized by their borders and handles, deleted by a double click, and
// handed to the owner in picture pixels. At most m_nMaxRects; a new one past
// the maximum drops the oldest.
#include "canvas/FrameControl.h"

#include <vector>

class CMultipleRectControl : public CControlUI {
public:
    CMultipleRectControl();
    ~CMultipleRectControl() override;

    LPCTSTR GetClass() const override;               // "MultipleRectControlUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "MultipleRectControl"
    UINT GetControlFlags() const override;
    void DoInit() override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;

    void SetMaxRectCount(int32_t count) { m_nMaxRects = count; }
    void SetEditable(bool editable) { m_bEditable = editable; }
    void ClearRects();
    // The rectangles relative to the control, divided by scale (display
    // pixels per picture pixel) and truncated; none for a scale of 0.
    std::vector<RECT> GetRectsInImage(float scale) const;

    const std::vector<CFrameControl>& Frames() const { return m_vecFrames; }

private:
    void OnButtonDown(POINT pt);
    void OnButtonUp(POINT pt);
    void OnMouseMove(POINT pt);
    CFrameControl& AppendNewFrame(uint8_t shown, uint8_t grab, uint8_t labelCorner, bool setLabelCorner);
    void Refresh();

    std::vector<CFrameControl> m_vecFrames;
    int32_t m_nMaxRects = 1;
    int32_t m_nSelected = -1;
    uint8_t m_nFrameShownParts = 7;
    uint8_t m_nFrameGrabParts = 7;
    uint8_t m_nFrameLabelCorner = 1;
    bool m_bEditable = true;
};
