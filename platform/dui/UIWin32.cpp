/*
 * Backs Win32-shaped calls with Qt objects, keeping the state that spans calls in file-level
 * globals without locks. Key events enter through an application-wide event filter and go to the
 * newest hook, which may hand them down the list with CallNextHookEx. Clipboard reads and writes
 * work only between OpenClipboard and CloseClipboard, and closing frees whatever was handed out
 * for reading. Logical fonts are turned into font handles and back through LOGFONT. Tray icons
 * live in a map that Shell_NotifyIcon changes and click handlers search again by key.
 */
#include "platform/dui/UIWin32.h"

#include "platform/base/Log.h"

#include "platform/dui/UIInternal.h"
#include "platform/win/WinSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

// ---- Keyboard hook -------------------------------------------------------------

struct HHOOK__ {
    HOOKPROC proc;
};

namespace {

// Oldest first, newest last. The list owns the handles: SetWindowsHookEx appends them and
// UnhookWindowsHookEx deletes them.
std::vector<HHOOK__*> g_hooks;

int VkOfKeyEvent(const QKeyEvent* e);

// Sees the key events of every widget of the application.
class KeyHookFilter : public QObject {
public:
    // Returning true stops Qt from delivering the event; false lets it go on to the widget.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || g_hooks.empty())
            return QObject::eventFilter(watched, e);
        auto* ke = static_cast<QKeyEvent*>(e);
        int vk = VkOfKeyEvent(ke);
        // Keys without a VK code never reach the hooks and are delivered as usual.
        if (!vk) return false;
        // A key event goes through the filter once per widget it is offered to.
        if (ke == m_last && ke->timestamp() == m_lastTime) return m_lastResult;
        // Pointer and timestamp together identify an event, since a later event may reuse the same
        // address. The pointer is only compared, never followed.
        m_last = ke;
        m_lastTime = ke->timestamp();
        // Builds the Win32 key flags over a repeat count of 1: a first press gives 1, an
        // auto-repeat 0x40000001 (was already down), and a release has 0xC0000001 in its low 32
        // bits.
        LPARAM lp = 1;
        if (e->type() == QEvent::KeyRelease)
            lp |= static_cast<LPARAM>(0xC0000000u);
        else if (ke->isAutoRepeat())
            lp |= 1 << 30;
        // Only the newest hook is called from here. Older ones run only if it passes the key on
        // through CallNextHookEx.
        std::vector<HHOOK__*> hooks = g_hooks;
        LRESULT r = 0;
        if (!hooks.empty()) r = hooks.back()->proc(HC_ACTION, static_cast<WPARAM>(vk), lp);
        m_lastResult = r != 0;
        return m_lastResult;
    }

private:
    const QKeyEvent* m_last = nullptr;
    quint64 m_lastTime = 0;
    bool m_lastResult = false;
};

// Made with the first hook and left installed after the last one goes; with an empty list it lets
// everything through.
KeyHookFilter* g_filter = nullptr;

int VkOfKeyEvent(const QKeyEvent* e) { return VkFromQtKey(e->key()); }

}  // namespace

// Needs an application object, because the filter is installed on it. The instance and thread
// arguments are ignored, so a hook sees the keys of the whole application.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
    if (idHook != WH_KEYBOARD || !proc || !QCoreApplication::instance()) return nullptr;
    if (!g_filter) {
        g_filter = new KeyHookFilter;
        // The application becomes the filter's owner and deletes it.
        g_filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_filter);
    }
    auto* h = new HHOOK__{proc};
    g_hooks.push_back(h);
    return h;
}

// The handle is looked up by address before it is used, so a null or already removed one gives
// FALSE and is never dereferenced.
BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto it = std::find(g_hooks.begin(), g_hooks.end(), hook);
    if (it == g_hooks.end()) return FALSE;
    g_hooks.erase(it);
    delete hook;
    return TRUE;
}

// Calls the hook installed just before the given one. With hooks A, B, C, a call with C runs B and
// a call with A returns 0, which means the key is not swallowed. An unknown handle also gives 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto it = std::find(g_hooks.begin(), g_hooks.end(), hook);
    if (it == g_hooks.end() || it == g_hooks.begin()) return 0;
    return (*(it - 1))->proc(code, wParam, lParam);
}

// ---- Movable memory and the clipboard ------------------------------------------------

struct HGLOBAL__ {
    // Not resized once a handle has been given out, so a pointer from GlobalLock stays valid until
    // the block is freed.
    std::vector<std::byte> bytes;
};

// The flags are ignored: resize zero-fills the bytes, so GMEM_ZEROINIT holds for every block.
HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
    auto* m = new HGLOBAL__;
    m->bytes.resize(bytes);
    return m;
}

// There is no lock count, and GlobalUnlock changes nothing. A block of zero bytes may give null
// here too.
LPVOID GlobalLock(HGLOBAL mem) { return mem ? mem->bytes.data() : nullptr; }
BOOL GlobalUnlock(HGLOBAL mem) { return mem ? TRUE : FALSE; }
HGLOBAL GlobalFree(HGLOBAL mem) {
    delete mem;
    return nullptr;
}
std::size_t GlobalSize(HGLOBAL mem) { return mem ? mem->bytes.size() : 0; }

namespace {
// Guards this program's own calls only; it does not lock the desktop's clipboard.
bool g_clipboardOpen = false;
// Text blocks given out by GetClipboardData, one per format. Reading a format again frees its
// earlier block, so the older handle must no longer be used.
std::map<UINT, std::unique_ptr<HGLOBAL__>> g_clipboardRead;
HBITMAP g_clipboardBitmap = nullptr;      // set by this program: owned until replaced
std::unique_ptr<HBITMAP__> g_bitmapRead;  // read until CloseClipboard

// Gives up the bitmap last set. If it is still selected somewhere it is not deleted, only unmarked
// as the clipboard's.
void DropClipboardBitmap() {
    if (!g_clipboardBitmap) return;
    g_clipboardBitmap->clipboardOwned = false;
    if (g_clipboardBitmap->selected == 0) delete g_clipboardBitmap;
    g_clipboardBitmap = nullptr;
}

// Stops at the terminator or at the end of the block, so unterminated memory is not read past its
// end. For UTF-16 an odd last byte is ignored: 5 bytes hold at most 2 units.
QString TextOfMemory(UINT format, const HGLOBAL__* m) {
    if (format == CF_UNICODETEXT) {
        const auto* p = reinterpret_cast<const char16_t*>(m->bytes.data());
        std::size_t n = m->bytes.size() / 2, len = 0;
        while (len < n && p[len]) ++len;
        return QString::fromUtf16(p, static_cast<qsizetype>(len));
    }
    const auto* p = reinterpret_cast<const char*>(m->bytes.data());
    std::size_t len = 0;
    while (len < m->bytes.size() && p[len]) ++len;
    return QString::fromUtf8(p, static_cast<qsizetype>(len));
}
}  // namespace

// Does not nest: a second open before CloseClipboard gives FALSE. The window argument is ignored.
BOOL OpenClipboard(HWND) {
    if (g_clipboardOpen || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return FALSE;
    g_clipboardOpen = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_clipboardOpen) return FALSE;
    QGuiApplication::clipboard()->clear();
    DropClipboardBitmap();
    return TRUE;
}

// Ownership moves only on success; after a null return the caller still has to free the memory. A
// bitmap is kept alive, while text is copied to Qt and its block freed at once, so the handle
// returned for text serves only as a sign of success.
HANDLE SetClipboardData(UINT format, HANDLE mem) {
    if (format == CF_BITMAP) {
        auto* b = static_cast<HBITMAP__*>(mem);
        if (!g_clipboardOpen || !b) return nullptr;
        // Opaque, as a GDI bitmap is.
        QGuiApplication::clipboard()->setImage(PictureOf(b).convertToFormat(QImage::Format_RGB32));
        // Setting the same bitmap again must not delete it, hence the comparison before the old
        // one is dropped.
        if (b != g_clipboardBitmap) DropClipboardBitmap();
        b->clipboardOwned = true;
        g_clipboardBitmap = b;
        return mem;
    }
    auto* m = static_cast<HGLOBAL__*>(mem);
    if (!g_clipboardOpen || !m || (format != CF_UNICODETEXT && format != CF_TEXT)) return nullptr;
    QGuiApplication::clipboard()->setText(TextOfMemory(format, m));
    delete m;
    return mem;
}

// When there is no text the result is still a block, holding just the terminator. A missing
// picture gives null.
HANDLE GetClipboardData(UINT format) {
    if (format == CF_BITMAP) {
        if (!g_clipboardOpen) return nullptr;
        QImage image = QGuiApplication::clipboard()->image();
        if (image.isNull()) return nullptr;
        // Replaces, and so frees, the bitmap of an earlier read.
        g_bitmapRead = std::make_unique<HBITMAP__>();
        g_bitmapRead->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Marks the bitmap as the clipboard's, since g_bitmapRead deletes it and the caller must
        // not.
        g_bitmapRead->clipboardOwned = true;
        return g_bitmapRead.get();
    }
    if (!g_clipboardOpen || (format != CF_UNICODETEXT && format != CF_TEXT)) return nullptr;
    QString text = QGuiApplication::clipboard()->text();
    auto m = std::make_unique<HGLOBAL__>();
    if (format == CF_UNICODETEXT) {
        // One extra unit for the terminator, which resize has already zeroed: "ab" takes 6 bytes,
        // of which 4 are copied.
        m->bytes.resize((static_cast<std::size_t>(text.size()) + 1) * 2);
        std::memcpy(m->bytes.data(), text.utf16(), static_cast<std::size_t>(text.size()) * 2);
    } else {
        QByteArray u = text.toUtf8();
        // Sized by UTF-8 bytes, not characters: a single two-byte letter needs 3 bytes with its
        // terminator.
        m->bytes.resize(static_cast<std::size_t>(u.size()) + 1);
        std::memcpy(m->bytes.data(), u.constData(), static_cast<std::size_t>(u.size()));
    }
    // The raw handle has to be taken before the move, which leaves m empty.
    HANDLE h = m.get();
    g_clipboardRead[format] = std::move(m);
    return h;
}

// Works without OpenClipboard, so a caller can test a format first.
BOOL IsClipboardFormatAvailable(UINT format) {
    if ((format != CF_UNICODETEXT && format != CF_TEXT && format != CF_BITMAP) ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return FALSE;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (format == CF_BITMAP) return data && data->hasImage();
    return data && data->hasText();
}

// Ends the life of all handles from GetClipboardData. A bitmap given to SetClipboardData stays
// until it is replaced or the clipboard is emptied.
BOOL CloseClipboard() {
    if (!g_clipboardOpen) return FALSE;
    g_clipboardOpen = false;
    g_clipboardRead.clear();
    g_bitmapRead.reset();
    return TRUE;
}

// ---- Logical fonts -------------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    // One byte longer than the field, so a name that fills all 32 bytes is still terminated.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf->lfFaceName, LF_FACESIZE);
    InstallFontSubstitutes();
    // A negative height is the pixel size itself; a positive one is a cell height, of which four
    // fifths are taken. So -14 gives 14, 20 gives 16, and 0 gives the default 12.
    int pixels = lf->lfHeight < 0 ? -lf->lfHeight : (lf->lfHeight > 0 ? lf->lfHeight * 4 / 5 : 12);
    HFONT f = CreateDuiFont(face[0] ? face : "Noto Sans CJK SC", pixels, lf->lfWeight >= 600, lf->lfUnderline != 0,
                            lf->lfItalic != 0);
    // Strike-out and the exact weight are not parameters of CreateDuiFont, so they are set on the
    // finished font.
    auto* font = const_cast<QFont*>(GetDuiFontQFont(f));
    font->setStrikeOut(lf->lfStrikeOut != 0);
    // A weight of 0 means the default and becomes 400; others are held to 100..900, so 950 becomes
    // 900.
    font->setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf->lfWeight ? lf->lfWeight : FW_NORMAL, 100, 900)));
    return f;
}

// Packs the arguments into a LOGFONT for CreateFontIndirect. The precision, quality and pitch
// arguments are dropped.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD, DWORD, DWORD, DWORD, LPCTSTR face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Compared with 0 before narrowing, since a DWORD such as 256 would become 0 as a BYTE.
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    // Copies at most 31 bytes, and the zeroed array supplies the terminator. A null face leaves
    // the name empty, which selects the default face.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

namespace {
void FillLogFont(const QFont& font, LOGFONT* lf) {
    *lf = LOGFONT();
    // Negative, so that CreateFontIndirect gets the same pixel size back. A font sized in points
    // reports no pixel size and is given as 12.
    lf->lfHeight = -(font.pixelSize() > 0 ? font.pixelSize() : 12);
    // Only two weights come back: a font made with 600 is reported as 700.
    lf->lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    lf->lfItalic = font.italic();
    lf->lfUnderline = font.underline();
    lf->lfStrikeOut = font.strikeOut();
    QByteArray face = font.family().toUtf8();
    std::strncpy(lf->lfFaceName, face.constData(), LF_FACESIZE - 1);
}

// Created on first use and then shared by all callers, hence the stock mark.
HFONT DefaultFont() {
    static HFONT font = [] {
        InstallFontSubstitutes();
        HFONT f = CreateDuiFont("Noto Sans CJK SC", 12, false, false, false);
        reinterpret_cast<HGDIOBJ>(f)->stock = true;
        return f;
    }();
    return font;
}
}  // namespace

// A null buffer asks for the size needed. A buffer that is too small, or an object that is not a
// font, gives 0 and writes nothing.
int GetObject(HGDIOBJ object, int size, LPVOID out) {
    if (!object || object->kind != HGDIOBJ__::Font) return 0;
    if (!out) return static_cast<int>(sizeof(LOGFONT));
    if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
    FillLogFont(object->font, static_cast<LOGFONT*>(out));
    return static_cast<int>(sizeof(LOGFONT));
}

HGDIOBJ GetStockFont(int index) {
    if (index == DEFAULT_GUI_FONT || index == SYSTEM_FONT) return reinterpret_cast<HGDIOBJ>(DefaultFont());
    return GetStockObject(index);
}

BOOL SystemParametersInfo(UINT action, UINT, LPVOID out, UINT) {
    if (!out) return FALSE;
    if (action == SPI_GETWORKAREA) {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return FALSE;
        // RECT edges are exclusive, while QRect::right() is left + width - 1. Adding the width
        // makes a 1920-pixel area starting at 0 end at 1920, not 1919.
        QRect r = s->availableGeometry();
        *static_cast<RECT*>(out) = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        return TRUE;
    }
    if (action == SPI_GETICONTITLELOGFONT) {
        FillLogFont(reinterpret_cast<HGDIOBJ>(DefaultFont())->font, static_cast<LOGFONT*>(out));
        return TRUE;
    }
    if (action == SPI_GETBEEP) {
        *static_cast<BOOL*>(out) = HasSoundPlayer() ? TRUE : FALSE;
        return TRUE;
    }
    return FALSE;
}

HDC GetScreenDC() {
    // One shared context over a small image: text measuring only.
    static QImage* image = new QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    // The painter draws on the image and the context uses the painter, so all three are left alive
    // until the program ends.
    static QPainter* painter = new QPainter(image);
    static CDuiDC* dc = new CDuiDC(painter);
    return dc;
}

// ---- Notification-area icon -----------------------------------------------------------------

struct HICON__ {
    QIcon icon;
};

// QIcon does not report reliably whether a file could be read. If it offers no sizes, the file is
// decoded as an image, and only failure there gives null.
HICON LoadIconFromFile(LPCTSTR path) {
    QIcon icon(ToQString(path));
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        QImage probe(ToQString(path));
        if (probe.isNull()) return nullptr;
    }
    return new HICON__{icon};
}

namespace {
struct TrayEntry {
    std::unique_ptr<QSystemTrayIcon> icon;  // null without a notification area
    // Kept up to date even without a real icon, so DuiTrayIcons reports the same requests either
    // way.
    DuiTrayIconState state;
};
std::map<std::pair<HWND, UINT>, TrayEntry> g_tray;

// Bounded by the array size, so a field filled without a terminator is not read past its end.
CDuiString FieldText(const char* field, std::size_t size) {
    return CDuiString(std::string(field, strnlen(field, size)));
}

// Takes over only the fields whose flag is set; the others keep their values from earlier calls.
void ApplyTray(TrayEntry& t, const NOTIFYICONDATA& d) {
    if (d.uFlags & NIF_MESSAGE) t.state.uCallbackMessage = d.uCallbackMessage;
    if (d.uFlags & NIF_TIP) t.state.tip = FieldText(d.szTip, sizeof d.szTip);
    if (t.icon) {
        if ((d.uFlags & NIF_ICON) && d.hIcon) t.icon->setIcon(d.hIcon->icon);
        if (d.uFlags & NIF_TIP) t.icon->setToolTip(ToQString(t.state.tip));
    }
    // An empty balloon text shows nothing, is not counted and leaves the last balloon's text as it
    // was.
    if (!(d.uFlags & NIF_INFO) || !d.szInfo[0]) return;
    t.state.balloonTitle = FieldText(d.szInfoTitle, sizeof d.szInfoTitle);
    t.state.balloonText = FieldText(d.szInfo, sizeof d.szInfo);
    ++t.state.balloons;
    if (!t.icon) {
        YP_LOG_INFO("notification \"%s\": %s", t.state.balloonTitle.c_str(), t.state.balloonText.c_str());
        return;
    }
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information;
    // The kind is in the low four bits, so 0x12 still means a warning. Values not matched below
    // stay Information.
    if ((d.dwInfoFlags & 0x0F) == NIIF_WARNING)
        kind = QSystemTrayIcon::Warning;
    else if ((d.dwInfoFlags & 0x0F) == NIIF_ERROR)
        kind = QSystemTrayIcon::Critical;
    else if ((d.dwInfoFlags & 0x0F) == NIIF_NONE)
        kind = QSystemTrayIcon::NoIcon;
    // The time is in milliseconds; 0 means ten seconds.
    t.icon->showMessage(ToQString(t.state.balloonTitle), ToQString(t.state.balloonText), kind,
                        d.uTimeout > 0 ? static_cast<int>(d.uTimeout) : 10000);
}
}  // namespace

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
    if (!data || !qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto it = g_tray.find(key);
    switch (message) {
        case NIM_ADD: {
            // The search has to come before g_tray[key], which would create the entry.
            if (it != g_tray.end()) return FALSE;
            TrayEntry& t = g_tray[key];
            t.state.hWnd = data->hWnd;
            t.state.uID = data->uID;
            t.state.adds = 1;
            if (QSystemTrayIcon::isSystemTrayAvailable()) {
                t.icon = std::make_unique<QSystemTrayIcon>();
                // The click handler copies the key instead of keeping a reference to the entry. It
                // looks the entry up at each click, so it uses the message number of the latest
                // NIM_MODIFY and posts nothing if that is 0.
                HWND hwnd = data->hWnd;
                UINT id = data->uID;
                QObject::connect(t.icon.get(), &QSystemTrayIcon::activated,
                                 [hwnd, id](QSystemTrayIcon::ActivationReason r) {
                                     auto found = g_tray.find(std::make_pair(hwnd, id));
                                     if (found == g_tray.end() || !found->second.state.uCallbackMessage) return;
                                     // Activations other than a double click or the context
                                     // request, a middle click included, are reported as
                                     // WM_LBUTTONUP.
                                     LPARAM what = r == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                                   : r == QSystemTrayIcon::Context   ? WM_RBUTTONUP
                                                                                     : WM_LBUTTONUP;
                                     PostMessage(hwnd, found->second.state.uCallbackMessage, id, what);
                                 });
                t.state.shown = true;
            } else {
                YP_LOG_INFO("no notification area: icon %u of the window kept without showing", data->uID);
            }
            // Applied before show, so the icon appears with its picture and tooltip already set.
            ApplyTray(t, *data);
            if (t.icon) t.icon->show();
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == g_tray.end()) return FALSE;
            ++it->second.state.modifies;
            ApplyTray(it->second, *data);
            return TRUE;
        case NIM_DELETE:
            if (it == g_tray.end()) return FALSE;
            // Destroys the QSystemTrayIcon with the entry, which takes it off the desktop.
            g_tray.erase(it);
            return TRUE;
        default:
            return FALSE;
    }
}

bool DuiNotificationAreaAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

// Returns copies, so later calls do not change a list already taken.
std::vector<DuiTrayIconState> DuiTrayIcons() {
    std::vector<DuiTrayIconState> out;
    for (const auto& [key, entry] : g_tray) out.push_back(entry.state);
    return out;
}
