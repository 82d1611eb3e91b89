#pragma once
// The paint manager of one window: control tree, layout, painting, input
// routing, notifications, timers, fonts, images, option groups, focus and
// capture; and the library-wide resource folder, instance and translate map.
#include "platform/dui/UIControl.h"

#include <functional>
#include <memory>

class CWindowWnd;
class QWidget;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Binds the manager to a window created through CWindowWnd (or any
    // library HWND); the window then routes its messages to MessageHandler.
    void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
    bool IsUpdateNeeded() const;
    void NeedUpdate();
    void Invalidate();
    void Invalidate(RECT& rcItem);
    // Lays the tree out now when an update is pending (painting does too).
    void UpdateLayout();

    HDC GetPaintDC() const;  // valid during a paint pass only
    HWND GetPaintWindow() const;
    HWND GetTooltipWindow() const { return nullptr; }
    CDuiString GetName() const;

    POINT GetMousePos() const;
    SIZE GetClientSize() const;
    SIZE GetInitSize();
    void SetInitSize(int cx, int cy);
    RECT& GetSizeBox();
    void SetSizeBox(RECT& rcSizeBox);
    RECT& GetCaptionRect();
    void SetCaptionRect(RECT& rcCaption);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const;
    void SetMaxInfo(int cx, int cy);
    // Window opacity 0..255.
    void SetTransparent(int nOpacity);
    int GetTransparent() const;
    void SetBackgroundTransparent(bool bTrans);
    bool IsBackgroundTransparent();
    bool IsShowUpdateRect() const { return false; }
    void SetShowUpdateRect(bool) {}

    // ---- Library-wide -----------------------------------------------------
    static HINSTANCE GetInstance();
    // Folder of the running program, ending in "/".
    static CDuiString GetInstancePath();
    static CDuiString GetCurrentPath();
    static void SetInstance(HINSTANCE hInst);
    static void SetCurrentPath(LPCTSTR pStrPath);
    // Folder that relative skin and image file names are resolved against
    // (a "/" is appended when missing).
    static const CDuiString& GetResourcePath();
    static void SetResourcePath(LPCTSTR pStrPath);
    // The translation map used for every control text (borrowed: the caller
    // keeps it alive while windows exist; null = no translation).
    static void SetTranslateMap(CDuiTranslateMap* map);
    static CDuiTranslateMap* GetTranslateMap();
    // The translation of key, or key itself when the map lacks it.
    static CDuiString FindTranslateTextByKey(LPCTSTR key);
    // The key whose translation is text: text itself when it is a key (or
    // when no key translates to it); the first key in byte order when several
    // do.
    static CDuiString FindTranslateKeyByText(LPCTSTR text);
    static CDuiString TranslateText(LPCTSTR text);
    static bool LoadPlugin(LPCTSTR) { return false; }
    // Closes every window and frees library-wide caches.
    static void Term();
    // Runs the UI event loop until WM_QUIT (PostQuitMessage).
    static int MessageLoop();
    static bool TranslateMessage(const LPMSG pMsg);

    // ---- Fonts -------------------------------------------------------------
    // Fonts are numbered in the order they are added (the skins' "id").
    HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    HFONT AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    HFONT GetFont(int id);  // the default font for an unknown id
    HFONT GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    int GetFontIndex(HFONT hFont);
    bool RemoveFont(HFONT hFont);
    void RemoveAllFonts();
    TFontInfo* GetFontInfo(int id);
    TFontInfo* GetFontInfo(HFONT hFont);
    TFontInfo* GetDefaultFontInfo();
    void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    DWORD GetDefaultDisabledColor() const;
    void SetDefaultDisabledColor(DWORD dwColor);
    DWORD GetDefaultFontColor() const;
    void SetDefaultFontColor(DWORD dwColor);
    DWORD GetDefaultSelectedBkColor() const;
    void SetDefaultSelectedBkColor(DWORD dwColor);

    // ---- Images ------------------------------------------------------------
    // Images are cached by name. A name is a path relative to the resource
    // folder ("../icon.png" goes up from it) or an absolute path.
    const TImageInfo* GetImage(LPCTSTR bitmap);
    const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
    const TImageInfo* AddImage(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
    // An image made by code under a name of the caller's (takes hBitmap).
    const TImageInfo* AddImage(LPCTSTR bitmap, HBITMAP hBitmap, int iWidth, int iHeight, bool bAlpha);
    bool RemoveImage(LPCTSTR bitmap);
    void RemoveAllImages();
    void ReloadImages();
    // Full path a skin file or image name resolves to.
    CDuiString ResolvePath(LPCTSTR name) const;

    // ---- Default attributes per control class (the Default tag) ---------
    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
    LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
    bool RemoveDefaultAttributeList(LPCTSTR pStrControlName);
    void RemoveAllDefaultAttributeList();
    // Window-level attributes of the skin that the manager does not know.
    void AddWindowCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr);
    LPCTSTR GetWindowCustomAttribute(LPCTSTR pstrName) const;

    // ---- Tree --------------------------------------------------------------
    // Takes ownership of the root (the previous tree is freed) and runs
    // DoInit on every control; "windowinit" is sent after the first layout.
    bool AttachDialog(CControlUI* pControl);
    // Hooks a new subtree to the manager (names, option groups, DoInit).
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    void ReapObjects(CControlUI* pControl);
    CControlUI* GetRoot() const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCTSTR pstrName) const;
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
    CDuiPtrArray* FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);
    // Called by controls that change their name.
    void RenameControl(CControlUI* pControl, LPCTSTR oldName);
    // A control that is being deleted leaves every table of the manager.
    void ControlGone(CControlUI* pControl);
    // Deletes the control after the current message has been handled.
    void AddDelayedCleanup(CControlUI* pControl);

    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    CDuiPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    void RemoveAllOptionGroups();

    // ---- Focus, capture, cursor -----------------------------------------
    CControlUI* GetFocus() const;
    void SetFocus(CControlUI* pControl);
    void SetFocusNeeded(CControlUI* pControl);
    bool SetNextTabControl(bool bForward = true);
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured();
    CControlUI* GetHotControl() const;
    CControlUI* GetPushedControl() const;

    // ---- Timers (WM_TIMER through the window's HWND) ----------------------
    // The control gets UIEVENT_TIMER with wParam = nTimerID.
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    // ---- Notifications -----------------------------------------------------
    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    // bAsync: queued and sent after the current message.
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool bAsync = false);

    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);
    bool AddPostPaint(CControlUI* pControl);
    bool RemovePostPaint(CControlUI* pControl);
    bool AddTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator);
    bool RemoveTranslateAccelerator(ITranslateAccelerator* pTranslateAccelerator);

    // The window's messages: mouse, keys, focus, size, timers and painting
    // become control events. True when the manager took the message
    // (lRes = its result).
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Paints the whole tree into a painter (used by the window's paint event
    // and by tests rendering to an image).
    void Render(QPainter* painter, const RECT& rcPaint);

    // Native child surface: a Qt child widget of this window, registered as
    // a library HWND (with a surface presenter for pictures from other
    // threads), kept over pOwner's rectangle. Destroyed with the control
    // or the window.
    HWND CreateNativeChild(CControlUI* pOwner, LPCTSTR className = nullptr);
    // A native child surface at rc of the window, tied to no control: it
    // stays where MoveWindow/SetWindowPos put it, ShowWindow shows or hides
    // it; destroyed with the window or by DestroyNativeChild.
    HWND CreateNativeChildAt(RECT rc, LPCTSTR className = nullptr);
    void DestroyNativeChild(HWND hwnd);

    struct Impl;
    Impl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};
