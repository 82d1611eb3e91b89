#pragma once
// Pictures and text on device contexts: stretching a picture into a
// rectangle, a picture on a grey canvas with a shaded band and a frame line,
// pictures as bitmaps, text measuring and the 0.01 mm mapping.
#include "platform/dui/UIlib.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

class CvvImage;

// Width in pixels of text in a font: face (an empty face: the icon-title
// font), height size pixels. A null context measures on the screen.
int MeasureTextWidth(HDC dc, const std::string& text, const std::string& face, int size, bool bold = false,
                     bool underline = false, bool italic = false);
// Width and height of text in the context's current font (either may be null).
void MeasureTextExtent(HDC dc, const std::string& text, int* width, int* height);

// A DIB section (rows in the picture's order, grey palette for one channel)
// holding a copy of an 8-bit picture of 1, 3 or 4 channels; null otherwise.
// The caller deletes it.
HBITMAP IplImageToBitmap(const cv::Mat* picture);
// Isotropic mapping: one logical unit is 0.01 mm times zoom.
void SetHiMetricMapping(HDC dc, double zoom);

// The picture stretched into the rectangle (halftone when shrinking).
void StretchMatToDC(HDC dc, const cv::Mat& picture, const RECT* rect);
// The picture inside rect on a light-grey canvas with a band of bandWidth
// graded from bandColor (0x00RRGGBB) to the canvas grey and, with
// frameWidth > 0, a frame line frameWidth pixels from the picture; the band
// canvas is blended with the plain canvas by opacity (outside 0..1: 1).
void DrawMatWithShadowBorder(HDC dc, const cv::Mat& picture, RECT rect, int frameWidth, COLORREF frameColor,
                             int bandWidth, COLORREF bandColor, double opacity);
// The same for a holder; rect becomes the rectangle the picture occupies.
void DrawImageWithShadowBorder(HDC dc, CvvImage& image, RECT& rect, int frameWidth, COLORREF frameColor, int bandWidth,
                               COLORREF bandColor, double opacity);

// ---- DIB description of pictures (shared with the image holder) ----------
// Header (width, -rows for top-down rows, bits = 8 x channels) with a grey
// palette for one channel.
BITMAPINFO256 DibInfoOf(const cv::Mat& picture, bool bottomUp = false);
// True when the picture's rows are not already 4-byte DIB rows.
bool NeedsPaddedRows(const cv::Mat& picture);
// The picture's rows as DIB rows: the pixels themselves, or a padded copy
// kept in buffer.
const void* DibBitsOf(const cv::Mat& picture, std::vector<unsigned char>& buffer);

// The canvas of DrawMatWithShadowBorder (grey, band, frame) for a picture of
// drawn size, of the picture's type; exposed for tests.
cv::Mat ShadowBorderCanvas(cv::Size drawn, int type, int frameWidth, COLORREF frameColor, int bandWidth,
                           COLORREF bandColor, double opacity);
// Where the picture goes inside rect (empty when there is no room).
RECT ShadowBorderPictureRect(const RECT& rect, int frameWidth, int bandWidth);
