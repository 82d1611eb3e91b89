// The paint manager's resources: the library-wide paths and translation,
// fonts, images, default attributes and window attributes.
#include "platform/dui/UIManager.h"

#include "platform/base/Log.h"
#include "platform/dui/UIManagerImpl.h"
#include "platform/win/WinFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>

namespace {

HINSTANCE g_instance = nullptr;
CDuiString g_resourcePath;
CDuiString g_currentPath;
// Not owned: the map belongs to whoever set it and must outlive its use here. Term only drops the
// pointer.
CDuiTranslateMap* g_translateMap = nullptr;

CDuiString LowerAscii(LPCTSTR s) {
    // Null counts as an empty name.
    CDuiString r = s ? s : "";
    r.MakeLower();
    return r;
}

}  // namespace

// ---- Library-wide ---------------------------------------------------------------------

HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }
CDuiString CPaintManagerUI::GetInstancePath() { return CDuiString(GetProgramDir()); }
CDuiString CPaintManagerUI::GetCurrentPath() {
    // The fallback ends in a slash; a path that was set is returned exactly as given.
    return g_currentPath.empty() ? FromQString(QDir::currentPath() + QLatin1Char('/')) : g_currentPath;
}
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { g_instance = hInst; }
void CPaintManagerUI::SetCurrentPath(LPCTSTR pStrPath) { g_currentPath = pStrPath ? pStrPath : ""; }

const CDuiString& CPaintManagerUI::GetResourcePath() {
    // Without a path of its own the library uses the program's directory, filled in on first use.
    // Setting an empty path therefore brings back this default.
    if (g_resourcePath.empty()) g_resourcePath = GetInstancePath();
    return g_resourcePath;
}

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
    g_resourcePath = pStrPath ? pStrPath : "";
    std::replace(g_resourcePath.begin(), g_resourcePath.end(), '\\', '/');
    if (!g_resourcePath.empty() && g_resourcePath.back() != '/') g_resourcePath.push_back('/');
}

void CPaintManagerUI::SetTranslateMap(CDuiTranslateMap* map) { g_translateMap = map; }
CDuiTranslateMap* CPaintManagerUI::GetTranslateMap() { return g_translateMap; }

CDuiString CPaintManagerUI::FindTranslateTextByKey(LPCTSTR key) { return TranslateText(key); }

CDuiString CPaintManagerUI::FindTranslateKeyByText(LPCTSTR text) {
    if (!text) return CDuiString();
    // A text that is itself a key counts as already being one and comes back unchanged.
    if (!g_translateMap || g_translateMap->count(text)) return CDuiString(text);
    const std::string* best = nullptr;
    for (const auto& [key, shown] : *g_translateMap)
        if (shown == text && (!best || key < *best)) best = &key;
    return best ? CDuiString(*best) : CDuiString(text);
}

CDuiString CPaintManagerUI::TranslateText(LPCTSTR text) {
    if (!text) return CDuiString();
    if (g_translateMap && *text) {
        auto it = g_translateMap->find(text);
        if (it != g_translateMap->end()) return CDuiString(it->second);
    }
    // Text without an entry is shown as it stands, so callers can pass keys and plain text alike.
    return CDuiString(text);
}

void CPaintManagerUI::Term() { g_translateMap = nullptr; }

// ---- Fonts ------------------------------------------------------------------------------

namespace {
// Creates a new font and measures it. The handle already in info is overwritten, not released, so
// callers delete it first.
void FillFontInfo(TFontInfo& info, LPCTSTR name, int size, bool bold, bool underline, bool italic) {
    info.sFontName = name ? name : "";
    info.iSize = size;
    info.bBold = bold;
    info.bUnderline = underline;
    info.bItalic = italic;
    info.hFont = CreateDuiFont(name, size, bold, underline, italic);
    // The QFont is dereferenced unchecked: CreateDuiFont must have returned a handle that
    // GetDuiFontQFont knows.
    QFontMetrics fm(*GetDuiFontQFont(info.hFont));
    info.tmHeight = fm.height();
    info.tmAveCharWidth = fm.averageCharWidth();
}
}  // namespace

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    Impl& m = *m_impl;
    auto it = m.fonts.find(id);
    // Adding under a used id replaces the font, and the HFONT handed out for it earlier is no
    // longer valid.
    if (it != m.fonts.end()) DeleteDuiFont(it->second.hFont);
    TFontInfo& info = m.fonts[id];
    FillFontInfo(info, pStrFontName, nSize, bBold, bUnderline, bItalic);
    // Keeps automatic ids clear of explicit ones: after id 5 the next automatic id is 6, and
    // replacing id 2 later leaves it at 6.
    m.nextFontId = std::max(m.nextFontId, id + 1);
    Invalidate();
    return info.hFont;
}

HFONT CPaintManagerUI::AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    return AddFont(m_impl->nextFontId, pStrFontName, nSize, bBold, bUnderline, bItalic);
}

HFONT CPaintManagerUI::GetFont(int id) {
    auto it = m_impl->fonts.find(id);
    // An unknown id gives the default font, so callers always have something to draw with.
    return it == m_impl->fonts.end() ? m_impl->defaultFont.hFont : it->second.hFont;
}

HFONT CPaintManagerUI::GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    for (auto& [id, f] : m_impl->fonts)
        if (f.sFontName == (pStrFontName ? pStrFontName : "") && f.iSize == nSize && f.bBold == bBold &&
            f.bUnderline == bUnderline && f.bItalic == bItalic)
            return f.hFont;
    return nullptr;
}

int CPaintManagerUI::GetFontIndex(HFONT hFont) {
    for (auto& [id, f] : m_impl->fonts)
        if (f.hFont == hFont) return id;
    // The default font is kept outside the map, so its handle gives -1 too.
    return -1;
}

bool CPaintManagerUI::RemoveFont(HFONT hFont) {
    for (auto it = m_impl->fonts.begin(); it != m_impl->fonts.end(); ++it) {
        if (it->second.hFont != hFont) continue;
        DeleteDuiFont(hFont);
        // nextFontId stays as it is, so automatic numbering does not hand this id to another font.
        m_impl->fonts.erase(it);
        return true;
    }
    return false;
}

void CPaintManagerUI::RemoveAllFonts() {
    for (auto& [id, f] : m_impl->fonts) DeleteDuiFont(f.hFont);
    m_impl->fonts.clear();
    // Automatic ids start over at 0. The default font is not in the map and survives.
    m_impl->nextFontId = 0;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    auto it = m_impl->fonts.find(id);
    // Never null. The pointer leads into the manager's own storage and is good for a map entry
    // until that font is removed.
    return it == m_impl->fonts.end() ? &m_impl->defaultFont : &it->second;
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
    for (auto& [id, f] : m_impl->fonts)
        if (f.hFont == hFont) return &f;
    return &m_impl->defaultFont;
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() { return &m_impl->defaultFont; }

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    DeleteDuiFont(m_impl->defaultFont.hFont);
    // The same TFontInfo is refilled, so pointers to it stay good, while the old hFont does not.
    FillFontInfo(m_impl->defaultFont, pStrFontName, nSize, bBold, bUnderline, bItalic);
    Invalidate();
}

DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_impl->disabledFontColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD dwColor) { m_impl->disabledFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_impl->defaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD dwColor) { m_impl->defaultFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return m_impl->selectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD dwColor) { m_impl->selectedBkColor = dwColor; }

// ---- Images --------------------------------------------------------------------------------

CDuiString CPaintManagerUI::ResolvePath(LPCTSTR name) const { return ResolveResourcePath(name); }

CDuiString ResolveResourcePath(LPCTSTR name) {
    QString n = ToQString(name);
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty()) return CDuiString();
    if (QFileInfo(n).isAbsolute()) return FromQString(QDir::cleanPath(n));
    // Cleaning gives different spellings of a file one path, and so one cache key: with
    // "/app/res/" as resource path, "skin\..\img\a.png" becomes "/app/res/img/a.png".
    return FromQString(QDir::cleanPath(ToQString(CPaintManagerUI::GetResourcePath()) + n));
}

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) { return GetImageEx(bitmap, nullptr, 0); }

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    std::string key = ResolvePath(bitmap);
    // The mask is part of the key because it is passed to the loader, so one file may be held in
    // several variants: mask 0xFF00FF gives "a.png#16711935" at the end of the path. AddImage must
    // build the same key, or the cache would never hit.
    if (mask) key += "#" + std::to_string(mask);
    auto it = m_impl->images.find(key);
    if (it != m_impl->images.end()) return it->second;
    return AddImage(bitmap, type, mask);
}

const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, LPCTSTR, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    CDuiString path = ResolvePath(bitmap);
    std::string key = path;
    if (mask) key += "#" + std::to_string(mask);
    TImageInfo* info = LoadImageFile(ToQString(path), mask);
    if (!info) {
        // The failure is logged once per key, but not remembered as a result: the next request
        // tries the file again.
        if (m_impl->missingImages.insert(key).second) YP_LOG_ERROR("image not loaded: %s", path.c_str());
        return nullptr;
    }
    auto& slot = m_impl->images[key];
    // Loading an image again under the same key frees the earlier one, so a TImageInfo pointer
    // should not be kept across this call.
    CRenderEngine::FreeImage(slot);
    slot = info;
    return info;
}

// Puts a ready bitmap into the cache under a file-like name, so that GetImage finds it without
// loading a file. The size and alpha flag are stored as given, and the entry is later released
// like a loaded one.
const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, HBITMAP hBitmap, int iWidth, int iHeight, bool bAlpha) {
    if (!bitmap || !hBitmap) return nullptr;
    auto* info = new TImageInfo;
    info->hBitmap = hBitmap;
    info->nX = iWidth;
    info->nY = iHeight;
    info->bAlpha = bAlpha;
    std::string key = ResolvePath(bitmap);
    auto& slot = m_impl->images[key];
    CRenderEngine::FreeImage(slot);
    slot = info;
    return info;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
    if (!bitmap) return false;
    std::string path = ResolvePath(bitmap);
    bool removed = false;
    for (auto it = m_impl->images.begin(); it != m_impl->images.end();) {
        // Matches the plain image and its masked variants. The "#" in the prefix keeps "a.png"
        // from also removing "a.png2".
        if (it->first == path || it->first.rfind(path + "#", 0) == 0) {
            CRenderEngine::FreeImage(it->second);
            it = m_impl->images.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // Lets a later failure for this path be logged again.
    m_impl->missingImages.erase(path);
    return removed;
}

void CPaintManagerUI::RemoveAllImages() {
    for (auto& [name, img] : m_impl->images) CRenderEngine::FreeImage(img);
    m_impl->images.clear();
    m_impl->missingImages.clear();
}

void CPaintManagerUI::ReloadImages() {
    // Nothing is loaded here: the repaint asks for its images, and each is then read from its file
    // again.
    RemoveAllImages();
    Invalidate();
}

// ---- Defaults and window attributes --------------------------------------------------------------

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList) {
    // Names are stored in lower case, so lookups ignore case; a second list for the same name
    // replaces the first.
    m_impl->defaults[LowerAscii(pStrControlName)] = pStrControlAttrList ? pStrControlAttrList : "";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
    auto it = m_impl->defaults.find(LowerAscii(pStrControlName));
    // Null means no list was set, while an empty string means an empty one. The pointer is good
    // until the entry is replaced or removed.
    return it == m_impl->defaults.end() ? nullptr : it->second.c_str();
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR pStrControlName) {
    return m_impl->defaults.erase(LowerAscii(pStrControlName)) > 0;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_impl->defaults.clear(); }

void CPaintManagerUI::AddWindowCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr) {
    // These names keep their case, unlike the control names above.
    if (pstrName) m_impl->windowAttributes[pstrName] = pstrAttr ? pstrAttr : "";
}

LPCTSTR CPaintManagerUI::GetWindowCustomAttribute(LPCTSTR pstrName) const {
    if (!pstrName) return nullptr;
    auto it = m_impl->windowAttributes.find(pstrName);
    return it == m_impl->windowAttributes.end() ? nullptr : it->second.c_str();
}

void InstallFontSubstitutes() {
    static bool done = false;
    // Each call to insertSubstitution adds to Qt's table, so it is filled once per process.
    if (done) return;
    done = true;
    const char* cjk = "Noto Sans CJK SC";
    // A skin may name a face in Chinese or in English, so both spellings are listed. Qt turns to
    // the substitute when the named family is not installed.
    for (const char* face : {"微软雅黑", "Microsoft YaHei", "Microsoft YaHei UI", "宋体", "SimSun", "新宋体", "NSimSun",
                             "黑体", "SimHei", "Arial", "Tahoma", "Segoe UI", "Verdana", "Calibri"})
        QFont::insertSubstitution(QString::fromUtf8(face), QString::fromUtf8(cjk));
    // Japanese text gets the JP variant, as many shared characters are drawn differently there
    // than in the SC one.
    QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans CJK JP"));
}
