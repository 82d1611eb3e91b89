#pragma once
// The purchase-channel survey shown at start-up in the international
// edition until it has been answered: the channel is stored at once, then
// the e-mail step sends it or skips; "btnIgnore" declines the survey.
#include "platform/dui/UIlib.h"

#include <cstdint>

class CPurchaseChannel : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return "CPurchaseChannel"; }
    CDuiString GetSkinFile() override { return "PurchaseChannel.xml"; }
    CDuiString GetSkinFolder() override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;
    std::uint8_t GetChannel() const { return m_nChannel; }

    static constexpr UINT_PTR kSlideTimer = 101;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void OnSelectChanged(const std::string& name);
    void OnNext();
    void OnSlide();

    CControlUI* m_pNext = nullptr;
    CControlUI* m_pIgnore = nullptr;
    CControlUI* m_pAnimLayoutBk = nullptr;
    CControlUI* m_pDetail = nullptr;
    std::uint8_t m_nChannel = 0;
};

// Start-up: the survey, when the edition is international and the survey
// has not been answered (g_nUpdateTrainning 0). True when it was shown.
bool RunPurchaseSurveyIfDue();
