#pragma once
// The busy ring of the wait dialogs: eight dots round a circle, one of them
// dark and the ones behind it fading, turning on the control's timer 100.
#include "platform/dui/UIlib.h"

class CBusyRingUI : public CControlUI {
public:
    static constexpr UINT kTurnTimer = 100;
    static constexpr UINT kTurnMs = 90;
    static constexpr int kDots = 8;

    LPCTSTR GetClass() const override;               // "BusyRingUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "BusyRing"
    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;
    // Stops the turning (the dialog does it when it closes).
    void Stop();
    int GetStep() const { return m_nStep; }

private:
    int m_nStep = 0;
};

// The builder callback of the dialogs that show the ring ("BusyRing").
CControlUI* CreateBusyRingControl(LPCTSTR pstrClass);
