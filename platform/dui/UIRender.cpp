/*
 * Turns skin text into drawing. Colours, rectangles and image descriptors are parsed into plain
 * values, images are loaded into bitmap handles, and the static render calls paint both through
 * the QPainter held by a device context. An image string goes through TDrawInfo::Parse, is changed
 * by an optional modifier, then reaches DrawImageInfo, which finds the bitmap and passes it to
 * DrawImage for nine-patch, tiling and fade. The GDI-shaped text calls and the render engine share
 * one layout routine for drawing and measuring. Apart from the optional list of cut texts, no
 * state is kept here between calls, and painter changes are wrapped in save and restore.
 */
#include "platform/dui/UIRender.h"

#include "platform/dui/UIControl.h"
#include "platform/dui/UIInternal.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Parsing helpers ----------------------------------------------------------

DWORD ParseColorValue(LPCTSTR value) {
    if (!value) return 0;
    while (*value == ' ' || *value == '\t') ++value;
    if (*value == '#') ++value;
    // The prefix is skipped by hand so that the digit count below covers only the digits:
    // "0xFF8000" must count as six.
    if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value += 2;
    char* end = nullptr;
    unsigned long v = std::strtoul(value, &end, 16);
    if (end == value) return 0;
    // Exactly six digits mean a colour without alpha, which becomes opaque: "#FF8000" gives
    // 0xFFFF8000, while "#80FF8000" has eight digits and keeps its alpha of 0x80. Other lengths
    // are taken as they are, so their top byte is usually 0 and DrawColor would paint nothing.
    if (end - value == 6) v |= 0xFF000000ul;
    return static_cast<DWORD>(v);
}

RECT ParseRectValue(LPCTSTR value) { return CDuiRect(value); }

SIZE ParseSizeValue(LPCTSTR value) {
    SIZE sz;
    if (!value) return sz;
    char* end = nullptr;
    sz.cx = std::strtol(value, &end, 10);
    // The first number stops at the separator, and end + 1 steps over that one character whatever
    // it is: "16,24" gives 16 and 24. With a single number, cy keeps the value SIZE starts with.
    if (end && *end) sz.cy = std::strtol(end + 1, &end, 10);
    return sz;
}

bool ParseBoolValue(LPCTSTR value) { return value && std::strcmp(value, "true") == 0; }

// Moves rc into coordinates that start at rcItem's corner, the form DrawImageInfo expects in dest.
// For an item at 10,20 and rc 30,25,46,41 the text is dest='20,5,36,21'. Four 32-bit numbers with
// signs need at most 55 characters here, so the buffer cannot cut them.
CDuiString DestModifier(const RECT& rcItem, const RECT& rc) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "dest='%d,%d,%d,%d'", static_cast<int>(rc.left - rcItem.left),
                  static_cast<int>(rc.top - rcItem.top), static_cast<int>(rc.right - rcItem.left),
                  static_cast<int>(rc.bottom - rcItem.top));
    return buf;
}

// ---- Draw descriptors ----------------------------------------------------------

void TDrawInfo::Clear() { *this = TDrawInfo(); }

namespace {

// Calls fn(key, value) for each key='value' pair; false when the text has
// no pair (a plain file name).
template <class Fn>
bool ForEachPair(std::string_view s, Fn fn) {
    bool any = false;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        std::size_t keyStart = i;
        while (i < s.size() && s[i] != '=' && s[i] != ' ') ++i;
        // A word with no '=' directly after it ends the scan. This is how "a.png" or "my pic.png"
        // yields no pair and is later taken as a file name. Pairs already passed to fn stay
        // applied when the scan stops early.
        if (i >= s.size() || s[i] != '=') break;
        std::string_view key = s.substr(keyStart, i - keyStart);
        ++i;
        if (i >= s.size()) break;
        char quote = s[i];
        std::string_view value;
        // A quoted value may hold spaces and commas and ends at the same kind of quote that opened
        // it; without a closing quote the pair is dropped. An unquoted value runs to the next
        // space, so its commas stay part of it.
        if (quote == '\'' || quote == '"') {
            std::size_t close = s.find(quote, i + 1);
            if (close == std::string_view::npos) break;
            value = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            std::size_t valueStart = i;
            while (i < s.size() && s[i] != ' ') ++i;
            value = s.substr(valueStart, i - valueStart);
        }
        // The value is copied because the parsers behind fn need a terminated string, which a view
        // into the middle of the descriptor is not.
        fn(key, std::string(value));
        any = true;
    }
    return any;
}

// Writes one pair into info and leaves the other fields alone, so a later pair with the same key
// wins. DrawImageString relies on this to lay a modifier over a parsed descriptor. Keys are
// case-sensitive.
void ApplyDrawKey(TDrawInfo& info, std::string_view key, const std::string& value) {
    if (key == "file" || key == "res") {
        info.sImageName = value;
    } else if (key == "restype") {
        info.sResType = value;
    } else if (key == "dest") {
        info.rcDest = ParseRectValue(value.c_str());
        info.bDestSet = true;
    } else if (key == "source") {
        info.rcSource = ParseRectValue(value.c_str());
        info.bSourceSet = true;
    } else if (key == "corner") {
        info.rcCorner = ParseRectValue(value.c_str());
    } else if (key == "mask") {
        info.dwMask = ParseColorValue(value.c_str());
    } else if (key == "fade") {
        // Clamped before the cast to BYTE, since 300 would otherwise wrap to 44 instead of staying
        // fully opaque.
        info.uFade = static_cast<BYTE>(std::clamp(std::atoi(value.c_str()), 0, 255));
    } else if (key == "hole") {
        info.bHole = ParseBoolValue(value.c_str());
    } else if (key == "xtiled") {
        info.bTiledX = ParseBoolValue(value.c_str());
    } else if (key == "ytiled") {
        info.bTiledY = ParseBoolValue(value.c_str());
    }
}

}  // namespace

bool TDrawInfo::Parse(LPCTSTR descriptor) {
    // Resets every field first, so an object used again keeps nothing from its last descriptor.
    // For the same reason the descriptor must not point into this object's own strings.
    Clear();
    if (!descriptor || !*descriptor) return false;
    sDrawString = descriptor;
    std::string_view s(descriptor);
    bool pairs = ForEachPair(s, [this](std::string_view k, const std::string& v) { ApplyDrawKey(*this, k, v); });
    if (!pairs) sImageName = descriptor;
    // Pairs alone are not enough: "fade='100'" is parsed but names no image, so the result is
    // false.
    return !sImageName.IsEmpty();
}

// ---- Bitmaps and fonts --------------------------------------------------------

HBITMAP CreateDuiBitmap(const QImage& image) {
    auto* b = new HBITMAP__;
    b->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return b;
}

// The pointer refers to the image inside the handle and is valid only until the bitmap is deleted.
const QImage* GetDuiBitmapImage(HBITMAP bitmap) { return bitmap ? &bitmap->image : nullptr; }

void DeleteDuiBitmap(HBITMAP bitmap) { delete bitmap; }

HFONT CreateDuiFont(LPCTSTR face, int pixelSize, bool bold, bool underline, bool italic) {
    auto* f = new HFONT__;
    if (face && *face) f->font.setFamily(QString::fromUtf8(face));
    // QFont accepts only positive pixel sizes; 12 is also the size FontOf falls back to.
    f->font.setPixelSize(pixelSize > 0 ? pixelSize : 12);
    f->font.setBold(bold);
    f->font.setUnderline(underline);
    f->font.setItalic(italic);
    return f;
}

const QFont* GetDuiFontQFont(HFONT font) { return font ? &font->font : nullptr; }

void DeleteDuiFont(HFONT font) { delete font; }

// Looks the font up in the manager and returns a copy, so the caller does not depend on the handle
// afterwards. Without a manager, or when it has no such font, the result is the application's
// default family at 12 pixels.
QFont FontOf(CPaintManagerUI* manager, int iFont) {
    if (manager) {
        HFONT f = manager->GetFont(iFont);
        if (f) return f->font;
    }
    QFont font;
    font.setPixelSize(12);
    return font;
}

TImageInfo* LoadImageFile(const QString& path, DWORD mask) {
    QImage image;
    std::shared_ptr<QSvgRenderer> svg;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        // An SVG is drawn once at its default size to get a raster image with known dimensions.
        // The renderer is kept as well, so that DrawImage can draw the whole picture from the
        // vectors at any size.
        svg = std::make_shared<QSvgRenderer>(path);
        if (!svg->isValid()) return nullptr;
        QSize size = svg->defaultSize();
        if (size.isEmpty()) return nullptr;
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        svg->render(&p);
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        image = reader.read();
        if (image.isNull()) return nullptr;
    }
    // Colours are compared unpremultiplied below; in a premultiplied image a half-transparent
    // pixel would no longer hold its plain colour. CreateDuiBitmap converts back afterwards.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Only a mask of exactly 0 means no keying. Black can still be keyed, because "#000000" is
    // parsed as 0xFF000000. The alpha byte is ignored in the comparison: mask 0xFFFF00FF clears
    // each pixel whose colour is FF00FF, whatever its alpha.
    if (mask != 0) {
        QRgb key = qRgb((mask >> 16) & 0xFF, (mask >> 8) & 0xFF, mask & 0xFF);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
        }
        // The vector source knows nothing of the cleared pixels, and DrawImage would prefer it to
        // the raster, bringing the masked colour back.
        svg.reset();
    }
    // The caller owns both the record and its bitmap; FreeImage releases the two together.
    auto* info = new TImageInfo;
    info->hBitmap = CreateDuiBitmap(image);
    info->hBitmap->svg = std::move(svg);
    info->nX = image.width();
    info->nY = image.height();
    info->bAlpha = image.hasAlphaChannel();
    info->dwMask = mask;
    return info;
}

// ---- Text ---------------------------------------------------------------------

namespace {
// Length counts UTF-8 bytes, not characters, and a negative length means the text is terminated by
// a zero byte.
QString TextArg(LPCTSTR text, int length) {
    if (!text) return QString();
    return length < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, length);
}

// Maps DT_* bits to Qt's flags. Centre wins over right and vertical centre over bottom when both
// are set, and no bit means left and top. Word break cancels single line, so the two Qt flags are
// never set together.
int QtTextFlags(UINT style) {
    int flags = 0;
    if (style & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (style & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (style & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (style & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if ((style & DT_SINGLELINE) && !(style & DT_WORDBREAK)) flags |= Qt::TextSingleLine;
    if (style & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    return flags;
}

// Null while nobody is watching, which skips the check on each draw. The vector belongs to the
// caller of WatchCutTexts and must stay alive until another pointer or null is set.
std::vector<DuiCutText>* g_cutTexts = nullptr;

// Notes text about to be drawn in box that does not fit what shows of it.
void NoteIfCut(const QPainter& p, const QFontMetrics& fm, const QRect& box, int flags, const QString& shown,
               bool clipped) {
    if (shown.trimmed().isEmpty() || box.isEmpty()) return;
    QRect need = fm.boundingRect(box, flags, shown);
    if (!(flags & Qt::TextWordWrap)) {  // by advance: a glyph's overhang is not a cut
        const int width = fm.horizontalAdvance(shown);
        // Recomputes where Qt will place the line. QRect's right and centre are inclusive, hence
        // the + 1: in a box from 0 with width 100 the centre is 49, so a text 60 wide starts at 50
        // - 30 = 20.
        const int left = (flags & Qt::AlignHCenter) ? box.center().x() + 1 - width / 2
                         : (flags & Qt::AlignRight) ? box.right() + 1 - width
                                                    : box.left();
        // The order matters: setLeft keeps the right edge and so changes the width, which setWidth
        // then corrects.
        need.setLeft(left);
        need.setWidth(width);
    }
    // Text that is not clipped to its box is visible wherever it lies, so only the painter's own
    // clip can cut it.
    QRect visible = clipped ? box : need;
    if (p.hasClipping()) visible &= p.clipBoundingRect().toAlignedRect();
    if (!visible.intersects(need)) return;  // scrolled away or hidden, not cut
    // One pixel of slack on each side keeps rounding from being reported as a cut.
    const bool wide = need.left() < visible.left() - 1 || need.right() > visible.right() + 1;
    // Wrapped lines the box cannot hold (a line's leading may overhang).
    const bool tall = (flags & Qt::TextWordWrap) && clipped && need.height() > box.height() + fm.descent() + 1;
    if (wide || tall) g_cutTexts->push_back({shown.toStdString(), visible, need});
}

}  // namespace

void WatchCutTexts(std::vector<DuiCutText>* into) { g_cutTexts = into; }

namespace {

// Draws (or measures, with DT_CALCRECT) text in rc with Qt, the way the
// GDI call lays it out.
void DrawTextQt(QPainter* p, const QFont& font, const QColor& color, RECT& rc, const QString& text, UINT style) {
    QFontMetrics fm(font);
    int flags = QtTextFlags(style);
    QRect box = ToQRect(rc);
    // Measuring does not touch p, so the painter may be null here. Only the right and bottom of rc
    // change; its top-left corner stays.
    if (style & DT_CALCRECT) {
        QRect need;
        if (flags & Qt::TextWordWrap) {
            // A box without width puts no practical limit on the line length, so the text then
            // breaks only at its own line ends.
            int width = box.width() > 0 ? box.width() : 100000;
            need = fm.boundingRect(QRect(box.left(), box.top(), width, 100000),
                                   flags & ~Qt::AlignVertical_Mask & ~Qt::AlignHorizontal_Mask, text);
        } else {
            need = QRect(box.left(), box.top(), fm.horizontalAdvance(text), fm.height());
        }
        rc.right = rc.left + need.width();
        rc.bottom = rc.top + need.height();
        return;
    }
    QString shown = text;
    if (style & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        if (flags & Qt::TextWordWrap) {
            // Elide the last line that fits.
            QRect need = fm.boundingRect(box, flags, text);
            if (need.height() > box.height() && fm.height() > 0) {
                // Elides by total length as an estimate: a box 200 wide and 50 high with 16-pixel
                // lines holds 50 / 16 = 3 lines, so the text is cut to 600 pixels. A box lower
                // than one line still counts as one.
                int lines = std::max(1, box.height() / fm.height());
                shown = fm.elidedText(text, Qt::ElideRight, box.width() * lines);
            }
        } else {
            shown = fm.elidedText(text, (style & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, box.width());
        }
    }
    // Runs after eliding, so text shortened with an ellipsis is judged by what is really shown.
    if (g_cutTexts) NoteIfCut(*p, fm, box, flags, shown, !(style & DT_NOCLIP));
    p->save();
    p->setFont(font);
    p->setPen(color);
    // Intersecting keeps the clip already set by whoever is painting; replacing it would let text
    // show outside that area.
    if (!(style & DT_NOCLIP)) p->setClipRect(box, Qt::IntersectClip);
    p->drawText(box, flags, shown);
    p->restore();
}
}  // namespace

BOOL TextOut(HDC dc, int x, int y, LPCTSTR text, int length) {
    if (!dc) return FALSE;
    QFont font = dc->font ? dc->font->font : FontOf(nullptr, -1);
    QFontMetrics fm(font);
    QString s = TextArg(text, length);
    QPainter* p = dc->Painter();
    p->save();
    p->setFont(font);
    // The context starts out OPAQUE, so the background is filled behind the text unless the mode
    // was changed.
    if (dc->bkMode == OPAQUE)
        p->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ColorrefToQColor(dc->bkColor));
    p->setPen(ColorrefToQColor(dc->textColor));
    // The caller's y is the top of the text while Qt draws from the baseline, so the ascent is
    // added.
    p->drawText(QPoint(x, y + fm.ascent()), s);
    p->restore();
    return TRUE;
}

// Shares the layout with the render engine but adds DT_NOCLIP, so text may run outside rc. The
// result is the height of one font line; a caller needing the size of the whole block passes
// DT_CALCRECT and reads rc.
int DrawText(HDC dc, LPCTSTR text, int length, RECT* rc, UINT format) {
    if (!dc || !rc) return 0;
    QFont font = dc->font ? dc->font->font : FontOf(nullptr, -1);
    DrawTextQt(dc->Painter(), font, ColorrefToQColor(dc->textColor), *rc, TextArg(text, length), format | DT_NOCLIP);
    return QFontMetrics(font).height();
}

BOOL GetTextExtentPoint32(HDC dc, LPCTSTR text, int length, SIZE* size) {
    if (!size) return FALSE;
    // A null context is accepted and measured with the default font.
    QFont font = dc && dc->font ? dc->font->font : FontOf(nullptr, -1);
    QFontMetrics fm(font);
    size->cx = fm.horizontalAdvance(TextArg(text, length));
    size->cy = fm.height();
    return TRUE;
}

// ---- Render engine --------------------------------------------------------------

TImageInfo* CRenderEngine::LoadImage(LPCTSTR bitmap, LPCTSTR, DWORD mask) {
    if (!bitmap || !*bitmap) return nullptr;
    QString path = QString::fromUtf8(bitmap);
    // Slashes are unified before the test for a relative path. The resource path is then put in
    // front without a separator, so it has to end with one.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isRelative()) path = ToQString(CPaintManagerUI::GetResourcePath()) + path;
    return LoadImageFile(path, mask);
}

// The format is recognised from the bytes. No vector source is kept, so the picture is always
// drawn from its raster. The caller releases the result with FreeImage.
TImageInfo* CRenderEngine::LoadImageFromMemory(const void* data, std::size_t size, DWORD mask) {
    if (!data || !size) return nullptr;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size))) return nullptr;
    (void)mask;
    auto* info = new TImageInfo;
    info->hBitmap = CreateDuiBitmap(image);
    info->nX = image.width();
    info->nY = image.height();
    info->bAlpha = image.hasAlphaChannel();
    return info;
}

void CRenderEngine::FreeImage(TImageInfo* info, bool deleteObject) {
    if (!info) return;
    // With deleteObject false the bitmap lives on, and whoever still holds its handle has to
    // delete it.
    if (deleteObject) DeleteDuiBitmap(info->hBitmap);
    delete info;
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
    // Alpha 0 counts as no colour, so 0x00RRGGBB draws nothing; an opaque colour needs FF in its
    // top byte.
    if (!hDC || (color >> 24) == 0 || IsRectEmpty(&rc)) return;
    hDC->Painter()->fillRect(ToQRect(rc), ArgbToQColor(color));
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int) {
    if (!hDC || IsRectEmpty(&rc)) return;
    QRectF r = ToQRectF(rc);
    QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, ArgbToQColor(first));
    g.setColorAt(1, ArgbToQColor(second));
    hDC->Painter()->fillRect(r, g);
}

namespace {
void DrawPart(QPainter* p, const HBITMAP__* bmp, const QRect& dst, const QRect& src, bool xtiled, bool ytiled) {
    // Cells without area are normal when corners take up a whole side. The test also keeps both
    // steps below above zero, without which the loops would not end.
    if (dst.isEmpty() || src.isEmpty()) return;
    if (!xtiled && !ytiled) {
        p->drawImage(dst, bmp->image, src);
        return;
    }
    // A tiled axis advances by the source size, the other one by the full target and so runs once.
    // With a source 10 wide and a target 25 wide, tiles start at 0, 10 and 20, and the clip cuts
    // the last one at 25.
    int stepX = xtiled ? src.width() : dst.width();
    int stepY = ytiled ? src.height() : dst.height();
    p->save();
    p->setClipRect(dst, Qt::IntersectClip);
    for (int y = dst.top(); y < dst.top() + dst.height(); y += stepY) {
        for (int x = dst.left(); x < dst.left() + dst.width(); x += stepX) {
            QRect cell(x, y, xtiled ? src.width() : dst.width(), ytiled ? src.height() : dst.height());
            p->drawImage(cell, bmp->image, src);
        }
    }
    p->restore();
}
}  // namespace

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool, BYTE fade, bool hole, bool xtiled, bool ytiled) {
    if (!hDC || !hBitmap || IsRectEmpty(&rc)) return;
    RECT visible;
    // The overlap only decides whether to draw at all. Drawing is not limited to rcPaint here;
    // that is left to the painter's clip.
    if (!IntersectRect(&visible, &rc, &rcPaint)) return;
    QPainter* p = hDC->Painter();
    p->save();
    // Multiplies the opacity already in force, so a fade inside a faded parent adds up: 128 under
    // an opacity of 0.5 gives about 0.25.
    if (fade < 255) p->setOpacity(p->opacity() * fade / 255.0);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QRect src = ToQRect(rcBmpPart);
    QRect dst = ToQRect(rc);
    bool whole = src == hBitmap->image.rect();
    bool noCorners = rcCorners.left == 0 && rcCorners.top == 0 && rcCorners.right == 0 && rcCorners.bottom == 0;
    // The vectors are used only for the whole picture stretched plainly. A part, corners or tiling
    // need pixel rectangles and fall back to the raster.
    if (noCorners && whole && hBitmap->svg && !xtiled && !ytiled) {
        hBitmap->svg->render(p, QRectF(dst));
    } else if (noCorners) {
        DrawPart(p, hBitmap, dst, src, xtiled, ytiled);
    } else {
        int l = rcCorners.left, t = rcCorners.top, r = rcCorners.right, b = rcCorners.bottom;
        // Cut positions of the nine-patch. With a source 30 wide, a target 100 wide and corners of
        // 10, the source is cut at 0, 10, 20, 30 and the target at 0, 10, 90, 100: corners keep
        // their size and the middle stretches from 10 to 80.
        int sx[4] = {src.left(), src.left() + l, src.left() + src.width() - r, src.left() + src.width()};
        int sy[4] = {src.top(), src.top() + t, src.top() + src.height() - b, src.top() + src.height()};
        int dx[4] = {dst.left(), dst.left() + l, dst.left() + dst.width() - r, dst.left() + dst.width()};
        int dy[4] = {dst.top(), dst.top() + t, dst.top() + dst.height() - b, dst.top() + dst.height()};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (hole && row == 1 && col == 1) continue;
                QRect s(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
                QRect d(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
                bool centreCol = col == 1, centreRow = row == 1;
                // Tiling applies only along the stretched middle; a corner has the same size in
                // source and target.
                DrawPart(p, hBitmap, d, s, xtiled && centreCol, ytiled && centreRow);
            }
        }
    }
    p->restore();
}

bool CRenderEngine::DrawImageInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                  const TDrawInfo& info) {
    if (info.sImageName.IsEmpty()) return false;
    const TImageInfo* image = nullptr;
    TImageInfo* owned = nullptr;
    if (pManager) {
        // An image from the manager stays the manager's and is not freed here. One loaded without
        // a manager is read from file for this call alone and freed at the end.
        image = pManager->GetImageEx(info.sImageName, info.sResType.IsEmpty() ? nullptr : info.sResType.c_str(),
                                     info.dwMask);
    } else {
        owned = LoadImage(info.sImageName, nullptr, info.dwMask);
        image = owned;
    }
    if (!image || !image->hBitmap) return false;
    RECT dest = rcItem;
    // Four zeros mean the same as no dest, so the image fills the whole item.
    if (info.bDestSet &&
        !(info.rcDest.left == 0 && info.rcDest.top == 0 && info.rcDest.right == 0 && info.rcDest.bottom == 0)) {
        dest.left = rcItem.left + info.rcDest.left;
        dest.top = rcItem.top + info.rcDest.top;
        // Right and bottom are held inside the item: for an item from 100 to 200, a dest from 80
        // to 150 becomes 180 to 200, and the image is scaled into that narrower space.
        dest.right = std::min<LONG>(rcItem.left + info.rcDest.right, rcItem.right);
        dest.bottom = std::min<LONG>(rcItem.top + info.rcDest.bottom, rcItem.bottom);
    }
    RECT source{0, 0, image->nX, image->nY};
    if (info.bSourceSet && !(info.rcSource.right == 0 && info.rcSource.bottom == 0)) {
        source = info.rcSource;
        source.right = std::min<LONG>(source.right, image->nX);
        source.bottom = std::min<LONG>(source.bottom, image->nY);
    }
    // An image outside the paint area is skipped but still reported as true, since the result
    // tells whether the image was found, not whether it was drawn.
    RECT tmp;
    if (IntersectRect(&tmp, &dest, &rcPaint))
        DrawImage(hDC, image->hBitmap, dest, rcPaint, source, info.rcCorner, image->bAlpha, info.uFade, info.bHole,
                  info.bTiledX, info.bTiledY);
    FreeImage(owned);
    return true;
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify) {
    TDrawInfo info;
    if (!info.Parse(pStrImage)) return false;
    // The modifier is applied without clearing info, so keys it does not name keep the
    // descriptor's values. One without pairs changes nothing.
    if (pStrModify && *pStrModify)
        ForEachPair(pStrModify, [&info](std::string_view k, const std::string& v) { ApplyDrawKey(info, k, v); });
    return DrawImageInfo(hDC, pManager, rcItem, rcPaint, info);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle, DWORD dashCount,
                             const DWORD* dashes) {
    if (!hDC) return;
    QPainter* p = hDC->Painter();
    p->save();
    p->setPen(MakeArgbPen(dwPenColor, nSize, nStyle, dashCount, dashes));
    p->drawLine(QPoint(rc.left, rc.top), QPoint(rc.right, rc.bottom));
    p->restore();
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle, DWORD dashCount,
                             const DWORD* dashes) {
    if (!hDC || nSize <= 0) return;
    QPainter* p = hDC->Painter();
    p->save();
    p->setPen(MakeArgbPen(dwPenColor, nSize, nStyle, dashCount, dashes));
    p->setBrush(Qt::NoBrush);
    // Qt centres the stroke on the outline, so the outline moves in by half the pen width to keep
    // the frame inside rc. With nSize 2 and rc 0,0,100,50 it is 1,1 with size 98 by 48, and the
    // stroke reaches exactly to the edges.
    qreal half = nSize / 2.0;
    p->drawRect(QRectF(rc.left + half, rc.top + half, rc.right - rc.left - nSize, rc.bottom - rc.top - nSize));
    p->restore();
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor,
                                  int nStyle, DWORD dashCount, const DWORD* dashes) {
    if (!hDC || nSize <= 0) return;
    QPainter* p = hDC->Painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(MakeArgbPen(dwPenColor, nSize, nStyle, dashCount, dashes));
    p->setBrush(Qt::NoBrush);
    qreal half = nSize / 2.0;
    p->drawRoundedRect(QRectF(rc.left + half, rc.top + half, rc.right - rc.left - nSize, rc.bottom - rc.top - nSize),
                       width / 2.0, height / 2.0);
    p->restore();
}

void CRenderEngine::DrawEllipse(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
    if (!hDC || nSize <= 0) return;
    QPainter* p = hDC->Painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(MakeArgbPen(dwPenColor, nSize, nStyle, 0, nullptr));
    p->setBrush(Qt::NoBrush);
    qreal half = nSize / 2.0;
    p->drawEllipse(QRectF(rc.left + half, rc.top + half, rc.right - rc.left - nSize, rc.bottom - rc.top - nSize));
    p->restore();
}

void CRenderEngine::FillEllipse(HDC hDC, const RECT& rc, DWORD dwColor) {
    if (!hDC) return;
    QPainter* p = hDC->Painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    // Without an outline the shape fills exactly rc, so no inset is needed here.
    p->setPen(Qt::NoPen);
    p->setBrush(ArgbToQColor(dwColor));
    p->drawEllipse(ToQRectF(rc));
    p->restore();
}

void CRenderEngine::FillRoundRect(HDC hDC, const RECT& rc, int width, int height, DWORD dwColor) {
    if (!hDC) return;
    QPainter* p = hDC->Painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(ArgbToQColor(dwColor));
    p->drawRoundedRect(ToQRectF(rc), width / 2.0, height / 2.0);
    p->restore();
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                             int iFont, UINT uStyle) {
    if (!pstrText) return;
    QFont font = FontOf(pManager, iFont);
    // Handled before the context and empty-text checks, so measuring works with a null context and
    // empty text still sets rc.
    if (uStyle & DT_CALCRECT) {
        DrawTextQt(nullptr, font, QColor(), rc, QString::fromUtf8(pstrText), uStyle);
        return;
    }
    if (!hDC || !*pstrText) return;
    DrawTextQt(hDC->Painter(), font, ArgbToQColor(dwTextColor), rc, QString::fromUtf8(pstrText), uStyle);
}

SIZE CRenderEngine::GetTextSize(HDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle) {
    QFontMetrics fm(FontOf(pManager, iFont));
    QString s = ToQString(pstrText);
    SIZE sz;
    if (uStyle & DT_WORDBREAK) {
        // The box is so wide that lines in practice break only at the text's own line ends; the
        // result is the size of the block, not of text wrapped to a control.
        QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextWordWrap, s);
        sz.cx = r.width();
        sz.cy = r.height();
    } else {
        sz.cx = fm.horizontalAdvance(s);
        sz.cy = fm.height();
    }
    return sz;
}

// Paints the control into a transparent image and returns a bitmap the caller must delete, or null
// for an empty rc.
HBITMAP CRenderEngine::GenerateBitmap(CPaintManagerUI*, CControlUI* pControl, const RECT& rc) {
    if (!pControl || IsRectEmpty(&rc)) return nullptr;
    QImage image(rc.right - rc.left, rc.bottom - rc.top, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Controls paint in window coordinates, so the origin is shifted to bring rc's top-left
        // corner to pixel 0,0.
        p.translate(-rc.left, -rc.top);
        CDuiDC dc(&p);
        pControl->DoPaint(&dc, rc);
    }
    auto* b = new HBITMAP__;
    b->image = std::move(image);
    return b;
}
