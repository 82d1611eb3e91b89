// GDI bitmaps as the image holder, the drawing helpers and the view use
// them: DIBs in both row orders, DIB sections, memory contexts, stretching,
// mapping modes, device capabilities, the clipboard's pictures; cursors.
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using duitest::OpenAndInit;
using duitest::Skin;
using duitest::TestWindow;

namespace {

using DuiGdi = duitest::WindowTest;

// A context drawing on a white picture.
struct Canvas {
    // The painter starts in the body, after the image has its size and its white fill, so a pixel
    // that a drawing call misses reads 255 later. The context holds just a pointer to the painter
    // and can be made before the painter is active.
    explicit Canvas(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::white);
        painter.begin(&image);
    }
    // Ends the painter before the picture is read, so call it once the drawing is finished. The
    // reference points into the Canvas and lives as long as it does. After this the context's
    // painter is no longer active.
    const QImage& Done() {
        painter.end();
        return image;
    }
    // The order of the members matters: they are destroyed in reverse, so the context goes before
    // the painter it points to, and the painter before the image it paints on.
    QImage image;
    QPainter painter;
    CDuiDC dc{&painter};
};

// One channel is enough for a grey pixel, since red, green and blue are equal there. 255 is the
// untouched canvas.
int Grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

// A grey 8-bit DIB: header and palette.
BITMAPINFO256 GreyInfo(int width, int height) {
    // A negative height means the rows are stored from the top down, a positive one from the
    // bottom up. Callers that need 24, 32 or 16 bits overwrite biBitCount afterwards; the grey
    // palette matters just for the 8-bit pictures.
    BITMAPINFO256 info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 8;
    DuiGreyPalette(info.bmiColors);
    return info;
}
const BITMAPINFO* Info(const BITMAPINFO256& i) { return reinterpret_cast<const BITMAPINFO*>(&i); }

// Rows of a 4-wide grey picture whose stored row r holds the value 10 * (r + 1).
std::vector<BYTE> GreyRows(int rows) {
    // A row of 4 one-byte pixels is 4 bytes and needs no padding. For four rows the stored values
    // are 10, 20, 30 and 40, so a pixel read back tells which stored row it came from.
    std::vector<BYTE> bits(DibRowBytes(4, 8) * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < 4; ++x)
            bits[static_cast<std::size_t>(r) * DibRowBytes(4, 8) + x] = static_cast<BYTE>(10 * (r + 1));
    return bits;
}

TEST_F(DuiGdi, DibsInBothRowOrdersOneToOneAndStretched) {
    std::vector<BYTE> rows = GreyRows(4);
    // Both turns pass the same bytes and differ in the sign of the height alone, so a different
    // picture can come just from the row order.
    for (int height : {-4, 4}) {
        SCOPED_TRACE(height < 0 ? "top-down" : "bottom-up");
        BITMAPINFO256 info = GreyInfo(4, height);
        Canvas c(8, 8);
        EXPECT_EQ(StretchDIBits(&c.dc, 0, 0, 4, 4, 0, 0, 4, 4, rows.data(), Info(info), DIB_RGB_COLORS, SRCCOPY), 4);
        const QImage& out = c.Done();
        // Top-down: stored row 0 on top; bottom-up: stored row 0 at the bottom.
        EXPECT_EQ(Grey(out, 1, 0), height < 0 ? 10 : 40);
        EXPECT_EQ(Grey(out, 1, 3), height < 0 ? 40 : 10);
        EXPECT_EQ(Grey(out, 5, 5), 255) << "nothing outside the destination";
    }
    // The image holder's 1:1 draw: rows from source y 2 on, the buffer starting at that row.
    for (int height : {-4, 4}) {
        SCOPED_TRACE(height < 0 ? "top-down" : "bottom-up");
        BITMAPINFO256 info = GreyInfo(4, height);
        Canvas c(8, 8);
        // Skips two rows of 4 bytes, so the buffer begins with the row of 30s. The call has to say
        // the same: its start scan is 2 and its line count 2, and it returns the number of lines
        // drawn.
        const BYTE* from = rows.data() + 2 * DibRowBytes(4, 8);
        EXPECT_EQ(SetDIBitsToDevice(&c.dc, 1, 1, 4, 2, 0, 2, 2, 2, from, Info(info), DIB_RGB_COLORS), 2);
        const QImage& out = c.Done();
        // Stored rows 2 and 3 (30, 40): top-down in that order, bottom-up the other way round.
        EXPECT_EQ(Grey(out, 2, 1), height < 0 ? 30 : 40);
        EXPECT_EQ(Grey(out, 2, 2), height < 0 ? 40 : 30);
        // The destination covers x 1 to 4 and y 1 to 2, so (2, 3) lies just below it and (0, 1)
        // just left of it. Both must keep the white fill.
        EXPECT_EQ(Grey(out, 2, 3), 255);
        EXPECT_EQ(Grey(out, 0, 1), 255);
    }
    // Rows of 5 x 3 bytes are stored in 16: every row lands whole.
    BITMAPINFO256 info24 = GreyInfo(5, -3);
    info24.bmiHeader.biBitCount = 24;
    // 5 pixels of 3 bytes are 15, rounded up to 16 to end on a four-byte boundary. The zero fill
    // also gives the green byte and the padding byte their value, as the loop writes blue and red
    // alone.
    std::vector<BYTE> bgr(DibRowBytes(5, 24) * 3, 0);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 5; ++x) {
            BYTE* p = bgr.data() + r * DibRowBytes(5, 24) + x * 3;
            p[0] = static_cast<BYTE>(x * 50);   // blue
            p[2] = static_cast<BYTE>(r * 100);  // red
        }
    Canvas c24(5, 3);
    SetDIBitsToDevice(&c24.dc, 0, 0, 5, 3, 0, 0, 0, 3, bgr.data(), Info(info24), DIB_RGB_COLORS);
    const QImage& out24 = c24.Done();
    // Pixel (4, 2) has blue 4 * 50 = 200 and red 2 * 100 = 200. If the rows were read with a step
    // of 15 bytes, the later ones would shift by a byte each and the channels would mix.
    EXPECT_EQ(out24.pixel(4, 2), qRgb(200, 0, 200));
    EXPECT_EQ(out24.pixel(3, 1), qRgb(100, 0, 150));
    // 32-bit rows with a zero reserved byte are opaque.
    BITMAPINFO256 info32 = GreyInfo(1, -1);
    info32.bmiHeader.biBitCount = 32;
    // The bytes are stored blue, green, red, reserved, so 10, 20, 30 must read back as red 30,
    // green 20, blue 10. Taking the reserved zero as alpha would leave the white canvas showing
    // instead.
    BYTE bgrx[4] = {10, 20, 30, 0};
    Canvas c32(2, 2);
    StretchDIBits(&c32.dc, 0, 0, 1, 1, 0, 0, 1, 1, bgrx, Info(info32), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c32.Done().pixel(0, 0), qRgb(30, 20, 10));

    // Stretching: colour-on-colour repeats pixels, halftone blends them.
    BYTE two[4] = {0, 255, 0, 0};
    // The row is two pixels wide, black then white; the other two bytes of the buffer are padding
    // to four. Drawn 8 wide, each source pixel covers four destination pixels.
    BITMAPINFO256 info2 = GreyInfo(2, -1);
    for (int mode : {COLORONCOLOR, HALFTONE}) {
        Canvas c(8, 1);
        SetStretchBltMode(&c.dc, mode);
        EXPECT_EQ(GetStretchBltMode(&c.dc), mode);
        StretchDIBits(&c.dc, 0, 0, 8, 1, 0, 0, 2, 1, two, Info(info2), DIB_RGB_COLORS, SRCCOPY);
        const QImage& out = c.Done();
        int between = 0;
        // Each comparison adds 0 or 1, so this counts the pixels that are neither pure black nor
        // pure white, which blending alone can produce.
        for (int x = 0; x < 8; ++x) between += Grey(out, x, 0) != 0 && Grey(out, x, 0) != 255;
        if (mode == COLORONCOLOR) {
            EXPECT_EQ(between, 0);
            // The step lies between x 3 and x 4: 3 * 2 / 8 is still source pixel 0, 4 * 2 / 8 is
            // source pixel 1.
            EXPECT_EQ(Grey(out, 3, 0), 0);
            EXPECT_EQ(Grey(out, 4, 0), 255);
        } else {
            EXPECT_GT(between, 0);
        }
    }
    // Bad arguments draw nothing.
    Canvas bad(2, 2);
    // A header of 16 bits per pixel is refused: the call returns 0 lines. The next call has a good
    // header but no bits, with the same result.
    BITMAPINFO256 odd = GreyInfo(2, 2);
    odd.bmiHeader.biBitCount = 16;
    EXPECT_EQ(StretchDIBits(&bad.dc, 0, 0, 2, 2, 0, 0, 2, 2, two, Info(odd), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(&bad.dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, Info(info2), DIB_RGB_COLORS, SRCCOPY), 0);
    // The source starts at row 5 while the picture has a single row, so no line is left to draw
    // and the count is 0.
    EXPECT_EQ(SetDIBitsToDevice(&bad.dc, 0, 0, 2, 2, 0, 5, 0, 1, two, Info(info2), DIB_RGB_COLORS), 0);
}

TEST_F(DuiGdi, DibSectionsMemoryContextsAndBlits) {
    // The view's copy: a picture through a DIB section into a 1500 x 1500 compatible bitmap.
    BITMAPINFO256 info = GreyInfo(3, -2);
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    // The call creates the pixel memory and stores its address in bits. That memory belongs to the
    // section: it is written through the pointer, never freed on its own, and must not be used
    // once the section is deleted.
    HBITMAP section = CreateDIBSection(nullptr, Info(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(section);
    ASSERT_TRUE(bits);
    BITMAP bm;
    // GetObject returns the number of bytes it filled in, so a full structure is the sign of
    // success. The row width of 12 below is 3 pixels of 3 bytes, 9, rounded up to a multiple of
    // four.
    ASSERT_EQ(GetObject(section, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmWidthBytes, 12);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    EXPECT_EQ(bm.bmBits, bits);
    auto* p = static_cast<BYTE*>(bits);
    // One row of 12 bytes, two pixels of 3 bytes and one byte past blue: offset 19. The height is
    // negative, so stored row 1 is also the second row from the top, and the green shows up at (2,
    // 1).
    p[12 + 2 * 3 + 1] = 200;  // row 1, pixel 2: green
    HDC src = CreateCompatibleDC(nullptr);
    // SelectObject hands back the bitmap that was selected before. It is kept so that it can be
    // put back, because a bitmap cannot be deleted while a context holds it.
    HBITMAP stock = SelectObject(src, section);
    ASSERT_TRUE(stock);
    EXPECT_FALSE(DeleteObject(section)) << "still selected";
    HBITMAP big = CreateCompatibleBitmap(nullptr, 1500, 1500);
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP stock2 = SelectObject(dst, big);
    // The blit asks for 1500 x 1500 from a 3 x 2 source. It still succeeds, copies the part that
    // exists and leaves the rest of the target as it was.
    EXPECT_TRUE(BitBlt(dst, 0, 0, 1500, 1500, src, 0, 0, SRCCOPY));
    SelectObject(dst, stock2);
    const QImage* copied = GetDuiBitmapImage(big);
    EXPECT_EQ(copied->pixel(2, 1), qRgb(0, 200, 0));
    EXPECT_EQ(copied->pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(copied->pixel(1400, 1400), qRgb(0, 0, 0)) << "left unpainted: black";
    // Drawing into a memory context reaches its bitmap; StretchBlt shrinks.
    HBITMAP grey = CreateCompatibleBitmap(nullptr, 4, 4);
    SelectObject(dst, grey);
    RECT all{0, 0, 4, 4};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dst, &all, white);
    // FillRect takes the brush as an argument and does not select it, so the brush can go as soon
    // as the fill is done.
    DeleteObject(white);
    Canvas c(2, 2);
    // All sixteen source pixels are white, so blending them down to 2 x 2 gives plain white, and a
    // pixel from outside the bitmap would show as a darker value.
    SetStretchBltMode(&c.dc, HALFTONE);
    EXPECT_TRUE(StretchBlt(&c.dc, 0, 0, 2, 2, dst, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(c.Done().pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_FALSE(BitBlt(&c.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    // Both contexts get their first bitmaps back before anything is deleted. Otherwise the
    // DeleteObject calls below would fail, as the one on the selected section did above.
    SelectObject(src, stock);
    SelectObject(dst, stock2);
    EXPECT_TRUE(DeleteDC(src));
    EXPECT_TRUE(DeleteDC(dst));
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_TRUE(DeleteObject(big));
    EXPECT_TRUE(DeleteObject(grey));
    EXPECT_FALSE(DeleteDC(&c.dc)) << "not a memory context";
    // A bottom-up section: rows written bottom first show the right way up.
    BITMAPINFO256 up = GreyInfo(1, 2);
    void* ubits = nullptr;
    HBITMAP bottomUp = CreateDIBSection(nullptr, Info(up), DIB_RGB_COLORS, &ubits, nullptr, 0);
    static_cast<BYTE*>(ubits)[0] = 10;  // stored row 0: the bottom
    // A row of one 8-bit pixel still takes 4 bytes, so the second stored row starts at index 4.
    // With a positive height it is the top row, which is why 90 is expected at y 0.
    static_cast<BYTE*>(ubits)[4] = 90;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP was = SelectObject(mem, bottomUp);
    Canvas shown(1, 2);
    BitBlt(&shown.dc, 0, 0, 1, 2, mem, 0, 0, SRCCOPY);
    const QImage& o = shown.Done();
    EXPECT_EQ(Grey(o, 0, 0), 90);
    EXPECT_EQ(Grey(o, 0, 1), 10);
    SelectObject(mem, was);
    DeleteDC(mem);
    DeleteObject(bottomUp);
}

TEST_F(DuiGdi, IsotropicMappingAndDeviceCapabilities) {
    // Hundredths of a millimetre at 1:1 on a 100 dpi picture: 2540 units are 100 pixels.
    Canvas c(300, 300);
    // SetMapMode returns the previous mode, MM_TEXT for a fresh context. The mode has to be set
    // before the extents, and in isotropic mode the window extent before the viewport extent,
    // because the viewport is then adjusted to fit the window.
    EXPECT_EQ(SetMapMode(&c.dc, MM_ISOTROPIC), MM_TEXT);
    SetWindowExtEx(&c.dc, 25400, 25400, nullptr);
    // The x scale is 1000 / 25400 and the y scale 2000 / 25400. The smaller one counts for both,
    // so 2540 units become 100 pixels each way; with its own scale the box would be 200 pixels
    // high and cover y 101.
    SetViewportExtEx(&c.dc, 1000, 2000, nullptr);  // isotropic: the smaller scale on both axes
    RECT box{0, 0, 2540, 2540};
    HBRUSH black = CreateSolidBrush(0);
    FillRect(&c.dc, &box, black);
    DeleteObject(black);
    const QImage& out = c.Done();
    EXPECT_EQ(Grey(out, 99, 99), 0);
    EXPECT_EQ(Grey(out, 101, 50), 255);
    EXPECT_EQ(Grey(out, 50, 101), 255) << "y has x's scale";

    // A PDF page reports its own size; other contexts the screen's.
    auto pdf = yp::testing::MakeTempDir("caps") / "p.pdf";
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    // The resolution and the page are set before the painter starts, so that the first page
    // already has them. A4 is 210 x 297 mm, and 210 / 25.4 * 300 is about 2480 pixels; margins
    // would make the area smaller than the sheet.
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter pp(&writer);
    CDuiDC pdc(&pp);
    EXPECT_EQ(GetDeviceCaps(&pdc, LOGPIXELSX), 300);
    EXPECT_NEAR(GetDeviceCaps(&pdc, HORZSIZE), 210, 1);
    EXPECT_NEAR(GetDeviceCaps(&pdc, VERTSIZE), 297, 1);
    EXPECT_NEAR(GetDeviceCaps(&pdc, HORZRES), 2480, 2);
    pp.end();
    HDC screen = GetDC(nullptr);
    EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
    EXPECT_GT(GetDeviceCaps(screen, HORZSIZE), 0);
    EXPECT_GT(GetDeviceCaps(screen, LOGPIXELSY), 0);
    HDC mem = CreateCompatibleDC(screen);
    EXPECT_EQ(GetDeviceCaps(mem, HORZRES), GetDeviceCaps(screen, HORZRES)) << "a memory context reports its device";
    DeleteDC(mem);
}

TEST_F(DuiGdi, PicturesOnTheClipboard) {
    HBITMAP piece = CreateCompatibleBitmap(nullptr, 20, 10);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP was = SelectObject(mem, piece);
    // The right half alone is painted. A red pixel at x 15 and a black one at x 5 then show that
    // the picture arrives complete and not mirrored.
    RECT half{10, 0, 20, 10};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(mem, &half, red);
    DeleteObject(red);
    // The bitmap leaves the memory context before the clipboard gets it, as a handle given away
    // must not still be selected somewhere.
    SelectObject(mem, was);
    DeleteDC(mem);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying makes the opener the owner of the clipboard and drops the earlier contents, so it
    // comes between opening and setting. A successful SetClipboardData takes over the bitmap, and
    // the test must not delete it.
    EmptyClipboard();
    EXPECT_EQ(SetClipboardData(CF_BITMAP, piece), piece);
    CloseClipboard();
    EXPECT_FALSE(DeleteObject(piece)) << "the clipboard owns it";
    QImage seen = DuiTest::ClipboardImage();
    ASSERT_EQ(seen.size(), QSize(20, 10));
    EXPECT_EQ(seen.pixel(15, 5), qRgb(255, 0, 0));
    EXPECT_EQ(seen.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard: it is read while the clipboard is open and not
    // deleted here. The EmptyClipboard below ends its life, so it is not used after that.
    auto* back = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(back);
    BITMAP bm;
    GetObject(back, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(GetDuiBitmapImage(back)->pixel(15, 5), qRgb(255, 0, 0));
    EmptyClipboard();  // the set bitmap goes
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(SetClipboardData(CF_BITMAP, piece), nullptr) << "closed";
}

// A control showing the program's cursor resource n over itself.
class CursorControl : public CControlUI {
public:
    // This flag asks the manager for UIEVENT_SETCURSOR events while the pointer is over the
    // control; DoEvent relies on it.
    UINT GetControlFlags() const override { return UIFLAG_SETCURSOR; }
    // Sets the cursor and returns, so the base class cannot replace it with its own choice. A null
    // cursor is passed on too and hides the pointer.
    void DoEvent(TEventUI& e) override {
        if (e.Type == UIEVENT_SETCURSOR) {
            ::SetCursor(cursor);
            return;
        }
        CControlUI::DoEvent(e);
    }
    HCURSOR cursor = nullptr;
};

TEST_F(DuiGdi, CursorsFromTheProgramsPicturesWithHotSpots) {
    auto dir = yp::testing::MakeTempDir("cursors");
    duitest::WriteSolidPng(dir / "brush10.png", 32, 32, Qt::black);
    duitest::WriteSolidPng(dir / "brush25.png", 128, 128, Qt::black);
    duitest::WriteSolidPng(dir / "laser.png", 32, 32, Qt::red);
    ASSERT_TRUE(RegisterCursorResource(145, (dir / "brush10.png").c_str(), 8, 7));
    ASSERT_TRUE(RegisterCursorResource(148, (dir / "brush25.png").c_str(), 62, 63));
    ASSERT_TRUE(RegisterCursorResource(140, (dir / "laser.png").c_str(), 16, 15));
    // Registering succeeds although no such picture was written: the file matters when the cursor
    // is loaded, and LoadCursor then returns null for 150.
    ASSERT_TRUE(RegisterCursorResource(150, (dir / "missing.png").c_str(), 0, 0));

    struct Case {
        UINT id;
        int size;  // 0: the picture's own
        SIZE shown;
        POINT hot;
    };
    // Hot spots scale with the picture and are rounded down: 148 goes from 128 to 50 pixels, so 62
    // * 50 / 128 = 24.2 and 63 * 50 / 128 = 24.6 both give 24. The other two keep their size and
    // so their hot spots.
    for (const Case& c :
         {Case{145, 0, {32, 32}, {8, 7}}, Case{148, 50, {50, 50}, {24, 24}}, Case{140, 32, {32, 32}, {16, 15}}}) {
        SCOPED_TRACE(c.id);
        HCURSOR h = c.size ? static_cast<HCURSOR>(LoadImage(nullptr, MAKEINTRESOURCE(c.id), IMAGE_CURSOR, c.size,
                                                            c.size, LR_SHARED | LR_MONOCHROME))
                           : LoadCursor(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(c.id));
        ASSERT_TRUE(h);
        DuiCursorInfo info;
        ASSERT_TRUE(GetDuiCursorInfo(h, &info));
        EXPECT_EQ(info.resourceId, c.id);
        EXPECT_EQ(info.size, c.shown);
        EXPECT_EQ(info.hotSpot, c.hot);
        EXPECT_FALSE(DestroyCursor(h)) << "shared";
    }
    // Loading the same resource twice gives the same shared handle, which is why a caller may
    // compare handles and must not destroy them.
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(145)), LoadCursor(nullptr, MAKEINTRESOURCE(145)));
    // Without LR_SHARED the cursor is the caller's own, so here DestroyCursor succeeds and is
    // needed.
    HCURSOR own = static_cast<HCURSOR>(LoadImage(nullptr, MAKEINTRESOURCE(148), IMAGE_CURSOR, 60, 60, 0));
    ASSERT_TRUE(own);
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(143)), nullptr) << "no such resource";
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(150)), nullptr) << "an unreadable picture";
    EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCE(145), IMAGE_BITMAP, 0, 0, 0), nullptr);
    DuiCursorInfo arrow;
    ASSERT_TRUE(GetDuiCursorInfo(LoadCursor(nullptr, IDC_SIZEALL), &arrow));
    EXPECT_EQ(arrow.systemId, IDC_SIZEALL);

    // As a control shows it: the window's cursor over the control, with its hot spot.
    TestWindow w(Skin(
        R"(<HorizontalLayout><CursorControl name="brush" width="200" /><Control name="plain" /></HorizontalLayout>)"));
    // The factory is set before the window opens, because the skin is built then and its
    // CursorControl tag needs it.
    w.factory = duitest::MakesTag<CursorControl>("CursorControl");
    HWND h = OpenAndInit(w);
    auto* control = static_cast<CursorControl*>(w.Ctl("brush"));
    control->cursor = LoadCursor(nullptr, MAKEINTRESOURCE(145));
    DuiTest::MouseMove(h, POINT{50, 50});
    EXPECT_EQ(DuiTest::CursorOf(h), control->cursor);
    EXPECT_EQ(GetCursor(), control->cursor);
    EXPECT_EQ(GetWindowWidget(h)->cursor().hotSpot(), QPoint(8, 7));
    DuiTest::MouseMove(h, POINT{300, 50});
    EXPECT_EQ(DuiTest::CursorOf(h), LoadCursor(nullptr, IDC_ARROW));
    // Changing the field does nothing by itself. The next mouse move over the control sends the
    // event that applies it.
    control->cursor = nullptr;  // a brush size without a cursor: none shown
    DuiTest::MouseMove(h, POINT{60, 50});
    EXPECT_EQ(DuiTest::CursorOf(h), nullptr);
    EXPECT_EQ(GetWindowWidget(h)->cursor().shape(), Qt::BlankCursor);

    // A worker reads the position the UI thread saw last.
    SetCursorPos(123, 45);
    POINT ui{};
    GetCursorPos(&ui);
    POINT worker{};
    // Joining before the comparison makes sure that the worker has written its result and that no
    // two threads touch it at once.
    std::thread([&] { GetCursorPos(&worker); }).join();
    EXPECT_EQ(worker, ui);
    EXPECT_EQ(ui, (POINT{123, 45}));
    // The result starts as TRUE, so a FALSE can come from nothing but the call on the worker
    // thread.
    EXPECT_FALSE([] {
        BOOL r = TRUE;
        std::thread([&] { r = SetCursorPos(1, 1); }).join();
        return r;
    }()) << "only the UI thread moves the pointer";
    ::DestroyWindow(h);
}

}  // namespace
