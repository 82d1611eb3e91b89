#pragma once
// Watermark settings, and the drawing every watermark shares (the batch and
// the preview): placing, keying and blending a picture, writing straight or
// slanted text.
#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A text held by a 32-bit handle into a process-wide table of shared,
// immutable texts (so WatermarkParam keeps its 48-byte layout). Copies share
// the text; the table entry goes with the last copy. Thread-safe.
class WatermarkText {
public:
    WatermarkText() = default;
    WatermarkText(const std::string& text);  // NOLINT: assigned from strings
    WatermarkText(const char* text) : WatermarkText(std::string(text)) {}
    WatermarkText(const WatermarkText& other);
    WatermarkText& operator=(const WatermarkText& other);
    ~WatermarkText();

    std::string str() const;
    bool empty() const { return m_id == 0; }
    bool operator==(const WatermarkText& other) const { return str() == other.str(); }
    // Entries in use (for tests).
    static std::size_t LiveEntries();

private:
    uint32_t m_id = 0;  // 0: empty text
};
static_assert(sizeof(WatermarkText) == 4);

// COLORREF: red in the low byte, then green, then blue.
using COLORREF_T = uint32_t;

struct WatermarkParam {
    uint8_t nKind = 0;  // 0 picture, 1 text
    WatermarkText strPicturePath;
    int32_t nPosition = 0;  // 0-8 a 3 x 3 grid row by row, 9 free
    int32_t nRotate = 0;
    WatermarkText strText;
    WatermarkText strFontName;
    int32_t nFontSize = 0;  // source-picture pixels, 0 automatic
    COLORREF_T crColor = 0;
    int32_t nHAlign = 0;        // 0 left, 1 centre, 2 right
    int32_t nVAlign = 0;        // 0 top, 1 middle, 2 bottom
    int32_t nAngle = 0;         // degrees, 0 or 45
    int32_t nTransparency = 0;  // percent of the picture that shows through
};
static_assert(sizeof(WatermarkParam) == 48);
static_assert(offsetof(WatermarkParam, strPicturePath) == 4);
static_assert(offsetof(WatermarkParam, nPosition) == 8);
static_assert(offsetof(WatermarkParam, strText) == 16);
static_assert(offsetof(WatermarkParam, strFontName) == 20);
static_assert(offsetof(WatermarkParam, nFontSize) == 24);
static_assert(offsetof(WatermarkParam, crColor) == 28);
static_assert(offsetof(WatermarkParam, nTransparency) == 44);

// The watermark settings edited by the settings dialog, and the copy the
// batch watermark window works with.
extern WatermarkParam g_watermarkParam;
extern WatermarkParam g_batchWatermarkParam;

// What the files of one batch share: the watermark picture decoded once and
// its last resized form, and the working pictures and buffers, reused from
// file to file (the fresh pages of the slanted text's 50 MB canvas cost more
// than drawing into them). One file at a time holds it.
struct WatermarkWorkspace {
    std::mutex lock;
    std::string markPath;  // the picture below was decoded from it
    bool markRead = false;
    cv::Mat mark;
    cv::Mat resized;         // mark at its last size
    cv::Mat canvas, turned;  // of slanted text
    std::vector<unsigned char> encoded;
};

// The keying and blending step of every picture watermark (the batch and the
// preview): the part of mark that falls inside picture at `at` is laid over
// a copy of picture; its near-white pixels (all channels above 239) show the
// picture, the rest is picture x t + mark x (1 - t), t = transparency / 100.
// Empty when the mark falls wholly outside.
cv::Mat BlendWatermarkInto(const cv::Mat& picture, const cv::Mat& mark, cv::Point at, int transparency);
// The same into picture itself; false (picture as it was) for nothing to draw.
bool BlendWatermarkOnto(cv::Mat& picture, const cv::Mat& mark, cv::Point at, int transparency);
// Text drawn into a copy of the picture as the watermark does it: height
// fontHeight pixels, its box (TextBox) placed by the alignment tables, straight (angle < 1) or
// slanted by angle degrees; colour a COLORREF, transparency percent.
cv::Mat DrawTextWatermark(const cv::Mat& picture, const std::string& text, const std::string& face, int fontHeight,
                          COLORREF_T color, int hAlign, int vAlign, int angle, int transparency);
// The same onto picture: straight text is drawn into its pixels, slanted
// text makes it a new matrix (the old pixels are only read). False, picture
// as it was, for nothing to draw.
// A workspace lends slanted text its canvas and result.
bool DrawTextWatermarkOnto(cv::Mat& picture, const std::string& text, const std::string& face, int fontHeight,
                           COLORREF_T color, int hAlign, int vAlign, int angle, int transparency,
                           WatermarkWorkspace* workspace = nullptr);
// Characters of a UTF-8 text, each above U+00FF counted twice.
int WatermarkTextUnits(const std::string& text);
// The text box the alignment tables place (tw x th): the width the text is
// drawn at in the face at height f, and f or, when the face sets its ink
// lower, the depth of its ink (n x f / 2 by f from its n units when no font
// draws it).
cv::Size TextBox(const std::string& text, const std::string& face, int n, int f);
// The automatic text height on a W x H picture: W x 1.5 / units, or less
// where the text so drawn (placed by the alignment tables, straight or
// slanted by angle) would run off the picture: the mark fits a page of any
// shape. 0 for an empty text.
int AutomaticTextHeight(int W, int H, const std::string& text, const std::string& face, int hAlign, int vAlign,
                        int angle);

// Top-left of the text box (tw x th) for straight and for slanted text
// (canvas side D) by the alignment tables.
cv::Point StraightTextOrigin(int W, int H, int tw, int th, int hAlign, int vAlign);
cv::Point SlantedTextOrigin(int W, int H, int D, int tw, int th, int hAlign, int vAlign);
// Top-left of a w x h picture watermark by position code (other codes keep
// the given point).
cv::Point PlacePictureWatermark(int W, int H, int w, int h, int code, cv::Point given);
