#pragma once
// "VerLayoutUIProCut": a vertical layout around an image view with a crop
// frame. It draws dashed cut lines along the frame's adjustable edges over
// its children and lets the user drag them; it can mark the view's centre.
#include "platform/dui/UIlib.h"

#include <map>
#include <vector>

// What the layout needs of the image view inside it: the view answers
// GetInterface("CropFrameView") with a pointer to this interface.
class ICropFrameView {
public:
    virtual ~ICropFrameView() = default;
    // The crop frame attached to the view (null when none): its position is
    // the frame's rectangle.
    virtual CControlUI* GetCropFrame() = 0;
    // Places the crop frame (window-client pixels) and tells its owner window.
    virtual void SetCropFrameRect(int left, int top, int right, int bottom) = 0;
};
inline constexpr LPCTSTR kCropFrameViewInterface = "CropFrameView";

class CVerLayoutUIProCut : public CVerticalLayoutUI {
public:
    // Edge ids of the lines.
    static constexpr BYTE kEdgeTop = 1;
    static constexpr BYTE kEdgeBottom = 2;
    static constexpr BYTE kEdgeLeft = 4;
    static constexpr BYTE kEdgeRight = 8;
    // A line's grab area reaches this far beyond it on every side.
    static constexpr int kGrabMargin = 5;

    CVerLayoutUIProCut();
    ~CVerLayoutUIProCut() override;

    LPCTSTR GetClass() const override;               // "VerLayoutUIProCut"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "VerLayoutUIProCut"
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

    // The image view; until set the layout is a plain vertical layout.
    void SetFrameControl(CControlUI* control);
    // Lines given as rectangles from one end point to the other, one edge id
    // each; the pen is geometric with flat ends and the dashes given. The
    // same rectangles again change nothing (the pen included).
    void SetCutLines(const RECT* lines, const BYTE* ids, const LOGBRUSH* brush, int count, DWORD dashCount,
                     const DWORD* dashes, int width);
    void ClearCutLines();
    void ShowCenterMark(int show);

    int GetDraggedEdge() const { return m_nDraggedEdge; }
    const std::vector<RECT>& GetCutLines() const { return m_lines; }
    HPEN GetPen() const { return m_hPen; }
    bool HasCenterMark() const { return m_pCenterMark != nullptr; }

private:
    // The edge whose grab area holds the point (ascending ids), 0 for none.
    BYTE EdgeAt(POINT pt) const;
    void DragTo(POINT pt);

    std::vector<RECT> m_lines;
    std::map<BYTE, RECT> m_dragAreas;
    HPEN m_hPen = nullptr;
    CControlUI* m_pFrameControl = nullptr;
    int m_nDraggedEdge = 0;
    int m_nShowCenterMark = 0;
    TImageInfo* m_pCenterMark = nullptr;
};
