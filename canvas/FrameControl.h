#pragma once
// One numbered selection frame: rectangle, corner and edge handles, a label,
// its own hit test and drag states. A value type; the controls that show
// frames keep lists of them and hand them their mouse events.
#include "platform/dui/UIlib.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Part of a frame under a point. part: 0 none, 1 body (the frame grown by the
// handle width), 2 corner (index 1 top-left, 2 top-right, 3 bottom-left,
// 4 bottom-right), 3 edge handle (index 1 top, 2 right, 3 bottom, 4 left),
// 4 border (move).
struct FrameHit {
    uint8_t part = 0;
    uint8_t index = 0;
};
static_assert(sizeof(FrameHit) == 2);

class CFrameControl {
public:
    enum State : uint8_t { kNone = 0, kNew = 1, kIdle = 2, kMoving = 3, kCornerDrag = 4, kEdgeDrag = 5 };
    enum Part : uint8_t { kPartNone = 0, kPartBody = 1, kPartCorner = 2, kPartEdge = 3, kPartBorder = 4 };
    // Shown parts and grab parts.
    static constexpr uint8_t kShowCorners = 1, kShowEdges = 2, kShowLabel = 4;
    static constexpr uint8_t kGrabBody = 1, kGrabCorners = 2, kGrabEdges = 4;

    CFrameControl();
    explicit CFrameControl(const RECT& rc);
    // A copy starts without a hit part; assignment copies everything.
    CFrameControl(const CFrameControl& other);
    CFrameControl& operator=(const CFrameControl& other) = default;

    void Draw();
    FrameHit HitTest(POINT pt) const;
    // State 2 only: hit test and cursor; in other states the part becomes 0
    // (the index stays) and the cursor is left alone.
    void UpdateCursor(POINT pt, FrameHit& hit);
    void OnButtonDown(POINT pt);
    void OnMouseMove(POINT pt);
    void OnButtonUp(POINT pt);
    void DragTo(POINT pt);
    void BeginNew();

    void SetShownParts(uint8_t parts) { m_nShownParts = parts; }
    void SetGrabParts(uint8_t parts) { m_nGrabParts = parts; }
    void SetLabelCorner(uint8_t corner) { m_nLabelCorner = corner; }
    void SetState(int state) { m_nState = static_cast<uint8_t>(state); }
    void SetBounds(int left, int top, int right, int bottom) { m_rcBounds = RECT{left, top, right, bottom}; }
    RECT GetBounds() const { return m_rcBounds; }
    void SetDC(HDC dc) { m_hDC = dc; }
    void SetPaintManager(CPaintManagerUI* manager) { m_pManager = manager; }
    void SetLabel(const std::string& label) { m_strLabel = label; }

    const RECT& GetRect() const { return m_rc; }
    int GetState() const { return m_nState; }
    const std::string& GetLabel() const { return m_strLabel; }
    FrameHit GetHit() const { return m_hit; }
    bool IsDragging() const { return m_bDragging != 0; }
    // Handle lengths for the frame as it stands.
    int CornerLength() const;
    int EdgeLength() const;

    // Handle lines of the frame as it stands (a line is a rectangle from one
    // end point to the other): per corner its horizontal and vertical line,
    // per edge one line.
    struct CornerLines {
        RECT horizontal;
        RECT vertical;
    };
    std::array<CornerLines, 4> CornerHandleLines() const;
    std::array<RECT, 4> EdgeHandleLines() const;

private:
    RECT m_rc;
    uint8_t m_nState = kNone;
    POINT m_ptLast;
    uint8_t m_nShownParts = 0;
    RECT m_rcBounds;
    HDC m_hDC = nullptr;
    int32_t m_nMinCornerLen = 4;
    uint8_t m_nGrabParts = 0;
    int32_t m_nBorderWidth = 2;
    DWORD m_clrBorder = 0x2AFFA302;
    int32_t m_nCornerLen = 20;
    int32_t m_nCornerWidth = 4;
    DWORD m_clrCorner = 0x2AFFA302;
    int32_t m_nEdgeLen = 20;
    int32_t m_nEdgeWidth = 4;
    DWORD m_clrEdge = 0x2AFFA302;
    DWORD m_clrLabelText = 0xFFFFFFFF;
    DWORD m_clrLabelBk = 0xFFFFA302;
    uint8_t m_nLabelCorner = 2;
    CPaintManagerUI* m_pManager = nullptr;
    std::string m_strLabel;
    FrameHit m_hit;
    int32_t m_bDragging = 0;
};

// Shared by the controls that keep lists of frames.
// Labels "1", "2", ... in list order.
void RelabelFrames(std::vector<CFrameControl>& frames);
// A double click: the last frame with any part at pt goes (the rest are
// relabelled) and its index is returned; when none is hit all go and -1.
int RemoveFrameOrAll(std::vector<CFrameControl>& frames, POINT pt);
// A press on the only frame of a selection: its bounds become rc while
// still empty, and a press off the frame starts a new one in its place.
void PressOnlyFrame(CFrameControl& frame, POINT pt, const RECT& rc);
