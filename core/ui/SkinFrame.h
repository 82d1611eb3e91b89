#pragma once
// The popup frames: a borderless, topmost tool window built from one of five
// skins that offers a few choices, closes on a click on one of them (or when
// it loses the focus, or on its timer) and hands the choice to its owner.
// Made on the heap; it deletes itself when its window is gone.
#include "core/ui/DialogBuilderCallbackEx.h"

#include <string>

// The frame kinds: skin, placement, closing rule and result message.
inline constexpr int kFrameColorMode = 5678;         // "ToolbarColorMode.xml", sends 1391
inline constexpr int kFrameDisplayOptions = 5679;    // "ToolbarDisplayOptions.xml", sends 1392
inline constexpr int kFrameLabelOption = 5680;       // "ScanToolbarExpLabelOption.xml", sends 1393
inline constexpr int kFrameAspect = 5681;            // "videoStyle.xml", posts 1414, survives focus loss
inline constexpr int kFrameAspectResolution = 5682;  // "videoStyleWithResoluation.xml", posts 1414

class CSkinFrame : public CWindowWnd, public INotifyUI, public CDialogBuilderCallbackEx {
public:
    // Creates and shows the frame at once. anchor: a control of owner's
    // window the frame is placed against (may be null: then it stays where
    // the window library put it).
    CSkinFrame(HWND owner, CControlUI* anchor, LPCTSTR skinFile, int kind);

    LPCTSTR GetWindowClassName() const override { return "UISkinFrame"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(TNotifyUI& msg) override;
    // "ContainerButton" tags become CContainerButton controls.
    CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // A click on a choice: stores it and closes the frame; other names do nothing.
    void OnChoiceClick(CControlUI* sender);

    const std::string& GetChoice() const { return m_strChoice; }
    int GetKind() const { return m_nKind; }

protected:
    // Tells the owner (when it still exists) and deletes the frame.
    void OnFinalMessage(HWND hWnd) override;

private:
    ~CSkinFrame() override = default;
    LRESULT OnCreate();
    // Bottom-right corner of the skin's size at the anchor's top-right corner.
    void PlaceAtAnchor();
    // After the first layout: the kind's size and place over the anchor.
    void PlaceOnWindowInit();
    void DeliverResult();
    // The anchor's rectangle in screen coordinates; false without anchor or owner.
    bool AnchorOnScreen(RECT& rc) const;

    CPaintManagerUI m_pm;
    CControlUI* m_pColorModeLayout = nullptr;
    CControlUI* m_pDisplayOptionsLayout = nullptr;
    HWND m_hOwner = nullptr;
    CControlUI* m_pAnchor = nullptr;
    std::string m_strSkinFile;
    int m_nKind = 0;
    std::string m_strChoice;
};
