#pragma once
// The preview control's geometry without the control: the display scale of
// a loaded picture and the two page layouts.
#include <opencv2/core.hpp>

#include <cstdint>

// View pixels per source pixel for a picture of width x height shown in a
// viewW x viewH panel: in page mode by the page (1 without a page size),
// otherwise by the picture less margin on every side. 0 or less when the
// panel has no room.
float PreviewDisplayScale(int width, int height, int viewW, int viewH, int margin, bool pageMode, int pageCx,
                          int pageCy);

// 0, (avail - size) / 2 or avail - size for alignment 0, 1, 2 (others 0).
int AlignOffset(int avail, int size, int align);

// A COLORREF (red in the low byte) as blue, green, red.
cv::Scalar ColorRefToBgr(uint32_t color);

struct PageLayout {
    int pageCx = 0, pageCy = 0;  // page pixels
    float scale = 1;             // view pixels per page pixel
    int fitMode = 0;
    int hAlign = 0, vAlign = 0;
    uint32_t pageColor = 0xFFFF0000;  // COLORREF
};

// The print-style page: a canvas of the page at the scale in the page
// colour, the scaled picture on it by fit mode (0 none: native size, the
// part on the page; 1 native size shrunk to fit, 2 fitted, 3 the source
// stretched over the page) and the alignments. Empty for a page without area.
cv::Mat LayoutPage(const cv::Mat& scaled, const cv::Mat& source, const PageLayout& page);

// The printing dialog's page, sized to the parent panel (parentW x
// parentH), always white: fit mode 0 the source at actual size (bilinear),
// cut to the page; 1 fitted; 2 stretched. False without a scaled picture
// or for another fit mode (the view stays); an empty view for a page without area.
bool LayoutPrintPage(const cv::Mat& scaled, const cv::Mat& source, const PageLayout& page, int parentW, int parentH,
                     cv::Mat& view);
