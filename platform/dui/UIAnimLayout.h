#pragma once
// "AnimLayout": a vertical layout that plays one effect when started. The
// splash's effect (kSplashEffect) is a light loading sweep along its bottom
// edge, running while the layout is shown; every other code is an opening
// effect: the layout and its children fade in once. Windows create it in
// their builder callbacks for the tag "AnimLayout". With the library-wide
// still switch on (ShowAnimLayout 0) effects are drawn at rest.
#include "platform/dui/UIContainer.h"

class CAnimLayoutUI : public CVerticalLayoutUI {
public:
    static constexpr int kSplashEffect = 0;

    LPCTSTR GetClass() const override;               // "AnimLayoutUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "AnimLayout"
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void PaintStatusImage(HDC hDC) override;

    // Plays the effect once; later calls do nothing.
    void StartEffect(int code = kSplashEffect);
    bool IsStarted() const { return m_bStarted; }
    bool IsAnimating() const { return m_bAnimating; }
    int EffectCode() const { return m_nCode; }
    // Sweep phase 0..99, or the opening's progress in percent.
    int Phase() const { return m_nPhase; }

    // Library-wide: effects drawn still.
    static void SetStill(bool still);
    static bool IsStill();

private:
    static constexpr UINT kTimerId = 0x4E1;
    static constexpr int kStepMs = 30;
    bool m_bAnimating = false;
    bool m_bStarted = false;
    int m_nCode = kSplashEffect;
    int m_nPhase = 0;
    int m_nBarHeight = 3;
    DWORD m_dwBarColor = 0xFF2F7CF6;
    DWORD m_dwTrackColor = 0xFFE5E6EB;
};
