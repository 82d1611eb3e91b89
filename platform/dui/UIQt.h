#pragma once
// Internal: conversions between the library's types and Qt's.
#include "platform/dui/UIRender.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>
#include <QTransform>

#include <memory>

class QSvgRenderer;

inline QRect ToQRect(const RECT& rc) { return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top); }
inline QRectF ToQRectF(const RECT& rc) { return QRectF(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top); }
inline RECT FromQRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
// 0xAARRGGBB
inline QColor ArgbToQColor(DWORD argb) {
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}
// 0x00BBGGRR
inline QColor ColorrefToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QString ToQString(LPCTSTR s) { return QString::fromUtf8(s ? s : ""); }
inline QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline CDuiString FromQString(const QString& s) { return CDuiString(s.toUtf8().toStdString()); }

struct HGDIOBJ__ {
    enum Kind { Pen, Brush, Font } kind;
    bool stock = false;
    QPen pen;
    QBrush brush;
    QFont font;
    explicit HGDIOBJ__(Kind k) : kind(k) {}
};
struct HPEN__ : HGDIOBJ__ {
    HPEN__() : HGDIOBJ__(Pen) {}
};
struct HBRUSH__ : HGDIOBJ__ {
    HBRUSH__() : HGDIOBJ__(Brush) {}
};
struct HFONT__ : HGDIOBJ__ {
    HFONT__() : HGDIOBJ__(Font) {}
};

struct HBITMAP__ {
    QImage image;                       // ARGB32 premultiplied, or a DIB section's own rows
    std::shared_ptr<QSvgRenderer> svg;  // vector source when loaded from SVG
    bool bottomUp = false;              // a DIB section whose rows run bottom-up in image
    bool dibSection = false;
    bool clipboardOwned = false;  // set on the clipboard: it deletes the bitmap
    int selected = 0;             // memory contexts it is selected into
};
struct CDuiDC::Extra {
    // Memory contexts: the bitmap selected and the painter on it.
    bool memory = false;
    QImage stock{1, 1, QImage::Format_ARGB32_Premultiplied};
    HBITMAP selected = nullptr;
    std::unique_ptr<QPainter> own;
    // Mapping modes: the painter's transform before the first mapping.
    bool mapped = false;
    QTransform base;
};

// The bitmap as a picture, top row first.
inline QImage PictureOf(const HBITMAP__* b) { return b->bottomUp ? b->image.mirrored(false, true) : b->image; }

// The QFont of a font handle, or the application's default.
QFont FontOf(CPaintManagerUI* manager, int iFont);
// Pen for the render engine's line calls.
QPen MakeArgbPen(DWORD argb, int width, int style, DWORD dashCount, const DWORD* dashes);
// Loads an image file (PNG, JPEG, BMP, GIF first frame, SVG); mask colour
// keyed out. Null on failure.
TImageInfo* LoadImageFile(const QString& path, DWORD mask);
// A skin or image name resolved against the resource folder (absolute
// names as they are; backslashes become slashes).
CDuiString ResolveResourcePath(LPCTSTR name);
