#pragma once
// The preview renderer: the render library's accelerated family where the
// machine supports it, else (or in GDI mode) its GDI family. Lives on the
// frame thread.
#include "camera_control/OstrixRecords.h"
#include "platform/camera_sdk/LibVGR.h"

#include <atomic>

class CYelkRender {
public:
    // log: the library's log (VUT_Log_Create), may be null.
    explicit CYelkRender(void* log);
    ~CYelkRender();
    CYelkRender(const CYelkRender&) = delete;
    CYelkRender& operator=(const CYelkRender&) = delete;

    // Process-wide; read when the renderer is created.
    static void SetGdiMode(bool on);
    static bool GdiMode();

    // 0, the version or support error, or 6 when no back end can be made.
    int Create_Auto();
    int Startup(int mode, int width, int height, HWND window);
    int StartupEx(const char* fontFile, int mode, int width, int height, HWND window);
    int Cleanup();
    int Delete();
    int Render(void* textList1, void* textList2, int panX, int panY, int itemCount, const VGR_ITEM* items,
               int overlayMode, int angle, int zoom, CamPicture* picture);

    bool UsesOpenGL() const { return m_bUseOpenGL; }
    bool HasHandle() const { return m_hRender != nullptr; }

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void* m_log;
    void* m_hRender = nullptr;
    bool m_bUseOpenGL = true;
    HWND m_hWnd = nullptr;
    static std::atomic<bool> s_gdiMode;
};
