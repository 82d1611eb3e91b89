#pragma once
// "AnimLayout": a layout that plays a light loading sweep along its bottom
// edge once started; drawn still when animations are off.
#include "platform/dui/UIlib.h"

class CAnimLayoutUI : public CVerticalLayoutUI {
public:
    LPCTSTR GetClass() const override;               // "AnimLayoutUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "AnimLayout"
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hDC) override;

    // Starts the sweep; animate false draws the bar still.
    void StartEffect(bool animate);
    bool IsAnimating() const { return m_bAnimating; }
    int Phase() const { return m_nPhase; }

private:
    static constexpr UINT kTimerId = 0x4E1;
    bool m_bAnimating = false;
    bool m_bStarted = false;
    int m_nPhase = 0;
    int m_nBarHeight = 3;
    DWORD m_dwBarColor = 0xFF2F7CF6;
    DWORD m_dwTrackColor = 0xFFE5E6EB;
};
