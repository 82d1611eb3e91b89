#pragma once
// The base control: geometry, attributes, state, events and painting.
#include "platform/dui/UIRender.h"

#include <map>

class CControlUI;
using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, LPVOID);

// Checks that controls attached to a window are changed on the UI thread
// (SetText, SetVisible, SetEnabled, SetPos, SetAttribute and every repaint
// or relayout request): a change from another thread is logged and ends the
// process. On in sanitizer builds and in tests (DuiTest::EnsureApplication).
void DuiEnableUiThreadChecks(bool on);
bool DuiUiThreadChecksEnabled();
// The UI thread (the library sets it when it starts its queue).
void DuiSetUiThread();

// Held while a container places its float children: a float control placed
// by anything else (code) keeps that place, relative to its parent, through
// the parent's later layouts.
class DuiFloatPlacement {
public:
    DuiFloatPlacement();
    ~DuiFloatPlacement();
    DuiFloatPlacement(const DuiFloatPlacement&) = delete;
    DuiFloatPlacement& operator=(const DuiFloatPlacement&) = delete;
    static bool Active();
};

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // Identity
    virtual CDuiString GetName() const;
    virtual void SetName(LPCTSTR pstrName);
    virtual LPCTSTR GetClass() const;               // "ControlUI"
    virtual LPVOID GetInterface(LPCTSTR pstrName);  // "Control" -> this
    virtual UINT GetControlFlags() const;           // UIFLAG_*
    virtual bool Activate();                        // visible and enabled
    virtual CPaintManagerUI* GetManager() const;
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    virtual CControlUI* GetParent() const;

    // Text. GetText returns the text as set (a key text); painting shows it
    // through the translate map (GetDisplayText).
    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR pstrText);
    CDuiString GetDisplayText() const;

    // Background and border
    DWORD GetBkColor() const;
    void SetBkColor(DWORD dwBackColor);
    DWORD GetBkColor2() const;
    void SetBkColor2(DWORD dwBackColor);
    DWORD GetBkColor3() const;
    void SetBkColor3(DWORD dwBackColor);
    LPCTSTR GetBkImage();
    void SetBkImage(LPCTSTR pStrImage);
    LPCTSTR GetForeImage() const;
    void SetForeImage(LPCTSTR pStrImage);
    DWORD GetBorderColor() const;
    void SetBorderColor(DWORD dwBorderColor);
    DWORD GetFocusBorderColor() const;
    void SetFocusBorderColor(DWORD dwBorderColor);
    bool IsColorHSL() const { return false; }
    int GetBorderSize() const;
    void SetBorderSize(int nSize);
    void SetBorderSize(RECT rc);  // per side: left, top, right, bottom
    RECT GetBorderSizeRect() const;
    SIZE GetBorderRound() const;
    void SetBorderRound(SIZE cxyRound);
    int GetBorderStyle() const;  // PS_SOLID, PS_DASH, PS_DOT ...
    void SetBorderStyle(int nStyle);
    // Draws an image descriptor in the control's rectangle (false when it
    // cannot be drawn).
    bool DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

    // Geometry: window client coordinates. A SetPos that changes the
    // rectangle sends "item_setpos" (once per change). SetPos of a float
    // control from code records its offset from the parent and its size
    // (GetFixedXY, fixed width and height).
    virtual const RECT& GetPos() const;
    virtual RECT GetRelativePos() const;  // relative to the parent's rect
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    virtual void Move(SIZE szOffset, bool bNeedInvalidate = true);
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual int GetX() const;
    virtual int GetY() const;
    virtual RECT GetPadding() const;
    virtual void SetPadding(RECT rcPadding);
    virtual SIZE GetFixedXY() const;  // float position (pos left, top)
    virtual void SetFixedXY(SIZE szXY);
    virtual int GetFixedWidth() const;  // 0 = auto
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const;
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const;
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const;
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const;
    virtual void SetMaxHeight(int cy);

    // Tool tip, shortcut, user data
    virtual CDuiString GetToolTip() const;
    virtual void SetToolTip(LPCTSTR pstrText);
    virtual void SetToolTipWidth(int nWidth);
    virtual int GetToolTipWidth() const;
    // The tool tip shows as soon as the pointer enters ("tooltipimmediate"),
    // not after the window's hover time.
    void SetToolTipImmediate(bool bImmediate) { m_bToolTipImmediate = bImmediate; }
    bool IsToolTipImmediate() const { return m_bToolTipImmediate; }
    virtual TCHAR GetShortcut() const;
    virtual void SetShortcut(TCHAR ch);
    virtual bool IsContextMenuUsed() const;
    virtual void SetContextMenuUsed(bool bMenuUsed);
    virtual const CDuiString& GetUserData();
    virtual void SetUserData(LPCTSTR pstrText);
    virtual UINT_PTR GetTag() const;
    virtual void SetTag(UINT_PTR pTag);

    // State
    virtual bool IsVisible() const;  // own flag and every parent's
    virtual void SetVisible(bool bVisible = true);
    virtual void SetInternVisible(bool bVisible = true);  // set by containers
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool bEnable = true);
    virtual bool IsMouseEnabled() const;
    virtual void SetMouseEnabled(bool bEnable = true);
    virtual bool IsKeyboardEnabled() const;
    virtual void SetKeyboardEnabled(bool bEnable = true);
    virtual bool IsFocused() const;
    virtual void SetFocus();
    virtual bool IsFloat() const;
    virtual void SetFloat(bool bFloat = true);
    // Cursor shown over the control (IDC_* or 0 for the arrow).
    void SetCursor(LPCTSTR cursor) { m_cursor = cursor; }
    LPCTSTR GetCursor() const { return m_cursor; }

    // Attributes not known to the control, kept by name.
    void AddCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr);
    LPCTSTR GetCustomAttribute(LPCTSTR pstrName) const;
    bool RemoveCustomAttribute(LPCTSTR pstrName);
    void RemoveAllCustomAttribute();

    virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

    void Invalidate();
    bool IsUpdateNeeded() const;
    void NeedUpdate();
    void NeedParentUpdate();
    DWORD GetAdjustColor(DWORD dwColor);

    virtual void Init();
    virtual void DoInit();

    // Event routing: Event filters (mouse-disabled controls pass mouse
    // events to the parent) and calls DoEvent.
    virtual void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    // Attributes from the skin; the base handles the shared names (see
    // UIControl.cpp) and keeps unknown ones as custom attributes.
    virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
    // "name1=\"v1\" name2=\"v2\"" (the Default tag's value syntax).
    CControlUI* ApplyAttributeList(LPCTSTR pstrList);

    // Size wanted for the available space: the fixed size (0 = take what
    // the layout gives).
    virtual SIZE EstimateSize(SIZE szAvailable);

    // Painting: DoPaint paints bk colour, bk image, status image, text and
    // border in that order, clipped to the control (and the round corners).
    virtual void DoPaint(HDC hDC, const RECT& rcPaint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);
    virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);
    // True when DoPaint covers every pixel of the control's rectangle with
    // opaque colour: a container under it need not paint there.
    virtual bool CoversRectOpaquely() const;

    // Native child surface attached to this control (moved with it); see
    // CPaintManagerUI::CreateNativeChild.
    HWND GetNativeWindow() const { return m_hNative; }
    void SetNativeWindow(HWND hwnd) { m_hNative = hwnd; }

protected:
    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    bool m_bUpdateNeeded = true;
    bool m_bMenuUsed = false;
    RECT m_rcItem;
    RECT m_rcPadding;
    SIZE m_cXY;
    SIZE m_cxyFixed;
    SIZE m_cxyMin;
    SIZE m_cxyMax{9999, 9999};
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bSetPos = false;

    CDuiString m_sText;
    CDuiString m_sToolTip;
    TCHAR m_chShortcut = 0;
    CDuiString m_sUserData;
    UINT_PTR m_pTag = 0;
    int m_nTooltipWidth = 300;
    bool m_bToolTipImmediate = false;

    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwBackColor3 = 0;
    CDuiString m_sBkImage;
    CDuiString m_sForeImage;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    int m_nBorderSize = 0;
    int m_nBorderStyle = PS_SOLID;
    SIZE m_cxyBorderRound;
    RECT m_rcBorderSize;  // per-side widths; all 0 = use m_nBorderSize
    RECT m_rcPaint;
    LPCTSTR m_cursor = nullptr;
    HWND m_hNative = nullptr;
    std::map<CDuiString, CDuiString> m_customAttributes;
};
