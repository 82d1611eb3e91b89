/*
 * Wraps two families of render calls behind one object and sends each call to the family that made
 * the handle. Create_Auto picks the family: GDI when the process-wide mode asks for it, otherwise
 * OpenGL with GDI as the fallback. From then on m_bUseOpenGL decides, and it must agree with
 * m_hRender, since the handle is untyped. Create_Auto has to come first; Startup, Cleanup and
 * Render return VGR_ERR_STATE without a handle.
 */
#include "camera_control/YelkRender.h"

#include "platform/camera_sdk/LibVUT.h"

#include <cstdarg>

// Atomic because it is shared by the whole process. Changing it does not affect a renderer that
// already has its handle.
std::atomic<bool> CYelkRender::s_gdiMode{false};

CYelkRender::CYelkRender(void* log) : m_log(log) {}

// Releases a handle that is still held; the result code is dropped.
CYelkRender::~CYelkRender() { Delete(); }

void CYelkRender::SetGdiMode(bool on) { s_gdiMode = on; }
bool CYelkRender::GdiMode() { return s_gdiMode; }

void CYelkRender::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VUT_Log_VPrint(m_log, format, args);
    va_end(args);
}

// A non-zero result does not always mean that there is no renderer: a failed version query or
// support check is still reported when a usable handle exists. HasHandle tells the two apart. If
// VGR_Create fails and GDI_Create works, the result is 0.
int CYelkRender::Create_Auto() {
    int result = 0;
    if (s_gdiMode) {
        m_hRender = GDI_Create();
        Log(m_hRender ? "[CYelkRender::Create_GDI]GDI_Create() OK" : "[CYelkRender::Create_GDI]GDI_Create() Failed");
        m_bUseOpenGL = false;
        return m_hRender ? 0 : 6;
    }
    m_hRender = VGR_Create();
    if (!m_hRender) {
        Log("[CYelkRender::Create_Auto]VGR_Create() Failed");
    } else {
        char version[256] = {0};
        const int rv = VGR_GetVersion(m_hRender, version);
        // Forces an end to the text, so that the %s below cannot read past the buffer.
        version[sizeof version - 1] = 0;
        if (rv == 0) {
            Log("[CYelkRender::Create_Auto]OpenGL Version: %s", version);
        } else {
            // Not fatal: the error is kept for the result and the support check still decides.
            Log("[CYelkRender::Create_Auto]VGR_GetVersion() error: %s", VGR_GetErrorStr(rv));
            result = rv;
        }
        const int rs = VGR_IsSupport(m_hRender);
        if (rs != 0) {
            // The OpenGL handle must go before the fallback, which stores its own handle in the
            // same member.
            VGR_Delete(m_hRender);
            m_hRender = nullptr;
            Log("[CYelkRender::Create_Auto]VGR_IsSupport() error: %s", VGR_GetErrorStr(rs));
            result = rs;
        } else {
            Log("[CYelkRender::Create_Auto]VGR_Create() OK");
        }
    }
    if (!m_hRender) {
        m_hRender = GDI_Create();
        Log(m_hRender ? "[CYelkRender::Create_Auto]GDI_Create() OK" : "[CYelkRender::Create_Auto]GDI_Create() Failed");
        // Has to change along with the handle, or later calls would pass a GDI handle to the VGR
        // functions.
        m_bUseOpenGL = false;
        result = m_hRender ? result : 6;
    }
    return result;
}

int CYelkRender::Startup(int mode, int width, int height, HWND window) {
    m_hWnd = window;
    if (!m_hRender) return VGR_ERR_STATE;
    return m_bUseOpenGL ? VGR_Startup(m_hRender, mode, width, height, window)
                        : GDI_Startup(m_hRender, width, height, window);
}

// The GDI family takes neither font file nor mode, so both are dropped there.
int CYelkRender::StartupEx(const char* fontFile, int mode, int width, int height, HWND window) {
    m_hWnd = window;
    if (!m_hRender) return VGR_ERR_STATE;
    return m_bUseOpenGL ? VGR_StartupEx(m_hRender, fontFile, mode, width, height, window)
                        : GDI_Startup(m_hRender, width, height, window);
}

int CYelkRender::Cleanup() {
    if (!m_hRender) return VGR_ERR_STATE;
    return m_bUseOpenGL ? VGR_Cleanup(m_hRender) : GDI_Cleanup(m_hRender);
}

// Does nothing without a handle, so it can be called again. The OpenGL handle is forgotten
// whatever the result, while a GDI handle is kept on failure and a later call, such as the
// destructor's, tries again.
int CYelkRender::Delete() {
    if (!m_hRender) return 0;
    if (m_bUseOpenGL) {
        const int rc = VGR_Delete(m_hRender);
        m_hRender = nullptr;
        return rc;
    }
    const int rc = GDI_Delete(m_hRender);
    if (rc == 0) m_hRender = nullptr;
    return rc;
}

int CYelkRender::Render(void* textList1, void* textList2, int panX, int panY, int itemCount, const VGR_ITEM* items,
                        int overlayMode, int angle, int zoom, CamPicture* picture) {
    if (!m_hRender || !picture) return VGR_ERR_STATE;
    // Written into the caller's picture, so the changed format is still there after the call.
    if (!m_bUseOpenGL) picture->format = 3;
    // Filled by position, so the order must follow the members of VGR_PICTURE.
    VGR_PICTURE p{picture->value1, picture->value2, picture->size,   picture->reserved,
                  picture->width,  picture->height, picture->format, picture->pixels};
    const int rc =
        m_bUseOpenGL
            ? VGR_Render(m_hRender, textList1, textList2, panX, panY, itemCount, items, overlayMode, angle, zoom, &p)
            : GDI_Render(m_hRender, textList1, textList2, panX, panY, itemCount, items, overlayMode, angle, zoom, &p);
    // A failure is logged with the picture's size and format, and the code still goes back to the
    // caller.
    if (rc != 0) {
        if (m_bUseOpenGL)
            Log("[CYelkRender::Render-%d]CYelkRender-->VGR_Render error code = %d, width = %d, height = %d, format = "
                "%d",
                __LINE__, rc, picture->width, picture->height, picture->format);
        else
            Log("[CYelkRender::Render-%d]CYelkRender-->GDI_Render error code = %d, width = %d, height = %d, format = "
                "%d",
                __LINE__, rc, picture->width, picture->height, picture->format);
    }
    return rc;
}
