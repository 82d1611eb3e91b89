/*
 * Turns picture files into owned Leptonica images, then measures and corrects them for
 * recognition. ReadPicture takes zero-based indexes below the number CountPictureFrames gives, and
 * hands JPEGs to Upright with the orientation stored in the file. The measuring and converting
 * functions borrow a raw Pix and keep no state between calls. TypicalMarkHeight feeds
 * SauvolaWindowPixels, and ColumnPaperLevels feeds EvenColumnLight. Some results are clones that
 * share pixels with their source, so writing into one changes both.
 */
#include "platform/ocr_engine/EnginePicture.h"

#include "platform/base/PictureOrientation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fre {

// pixDestroy drops one reference and frees the pixels with the last, so a PixPtr holding a clone
// can go while its source lives on.
void PixDeleter::operator()(Pix* pix) const {
    if (pix) pixDestroy(&pix);
}

int CountPictureFrames(const std::string& path, std::string* error) {
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0 || format == IFF_UNKNOWN) {
        *error = "not a readable picture: " + path;
        return 0;
    }
    bool tiff = format == IFF_TIFF || format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE || format == IFF_TIFF_G3 ||
                format == IFF_TIFF_G4 || format == IFF_TIFF_LZW || format == IFF_TIFF_ZIP || format == IFF_TIFF_JPEG;
    // Other formats count as one page. Reading just the header gives the size without decoding the
    // pixels.
    if (!tiff) {
        l_int32 w = 0, h = 0;
        if (pixReadHeader(path.c_str(), nullptr, &w, &h, nullptr, nullptr, nullptr) != 0 || w <= 0 || h <= 0) {
            *error = "not a readable picture: " + path;
            return 0;
        }
        return 1;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path;
        return 0;
    }
    l_int32 count = 0;
    bool ok = tiffGetCount(file, &count) == 0;
    std::fclose(file);
    if (!ok || count <= 0) {
        *error = "not a readable TIFF: " + path;
        return 0;
    }
    return count;
}

PixPtr ReadPicture(const std::string& path, int index, std::string* error) {
    l_int32 format = IFF_UNKNOWN;
    findFileFormat(path.c_str(), &format);
    Pix* pix = nullptr;
    // An index above 0 goes to the TIFF reader whatever the format, so page 1 of a PNG fails
    // instead of repeating page 0.
    if (index > 0 || format == IFF_TIFF || format == IFF_TIFF_G4 || format == IFF_TIFF_LZW || format == IFF_TIFF_ZIP ||
        format == IFF_TIFF_PACKBITS || format == IFF_TIFF_JPEG)
        pix = pixReadTiff(path.c_str(), index);
    // Page 0 has a second way in, which also serves TIFF kinds left out of the test above, such as
    // G3. Later pages have none: pixRead would return the first page in their place.
    if (!pix && index == 0) pix = pixRead(path.c_str());
    if (!pix) {
        if (error) *error = "cannot read the picture " + path;
        return nullptr;
    }
    if (format == IFF_JFIF_JPEG) return Upright(PixPtr(pix), yp::base::ReadJpegFileOrientation(path));
    return PixPtr(pix);
}

PixPtr Upright(PixPtr pix, int orientation) {
    // 1 means already upright; values outside 1 to 8 are treated the same way.
    if (!pix || orientation < 2 || orientation > 8) return pix;
    Pix* p = pix.get();
    PixPtr turned;
    switch (orientation) {
        case 2:
            turned.reset(pixFlipLR(nullptr, p));
            break;
        case 3:
            turned.reset(pixRotate180(nullptr, p));
            break;
        case 4:
            turned.reset(pixFlipTB(nullptr, p));
            break;
        // Direction 1 is clockwise, -1 anticlockwise. Quarter turns swap the sides: 40 x 60
        // becomes 60 x 40.
        case 6:
            turned.reset(pixRotate90(p, 1));
            break;
        case 8:
            turned.reset(pixRotate90(p, -1));
            break;
        default: {  // 5 and 7: a quarter turn right, then mirrored
            // Turning right moves (x, y) to (h-1-y, x). The left-right flip for 5 then gives (y,
            // x), a plain transposition; the top-bottom flip for 7 mirrors about the other
            // diagonal.
            PixPtr right(pixRotate90(p, 1));
            if (right)
                turned.reset(orientation == 5 ? pixFlipLR(nullptr, right.get()) : pixFlipTB(nullptr, right.get()));
        }
    }
    // pix still owns the source here, so a failed turn yields the picture as stored, not null.
    if (!turned) return pix;
    return turned;
}

int PictureResolution(Pix* pix) { return pix ? pixGetYRes(pix) : 0; }

PixPtr NormalizeDepth(Pix* pix) {
    // The colour map goes first, because the depth of a mapped picture counts index bits, not
    // shades. Without a map this is a clone, returned as it is at 8 or 32 bits.
    PixPtr plain(pixGetColormap(pix) ? pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC) : pixClone(pix));
    if (!plain) return nullptr;
    int depth = pixGetDepth(plain.get());
    if (depth == 32 || depth == 8) return plain;
    if (depth == 24) return PixPtr(pixConvert24To32(plain.get()));
    return PixPtr(pixConvertTo8(plain.get(), 0));
}

double FindSkew(Pix* pix) {
    PixPtr gray(pixGetDepth(pix) == 32 ? pixConvertRGBToLuminance(pix) : pixConvertTo8(pix, 0));
    if (!gray) return 0;
    PixPtr binary(pixConvertTo1(gray.get(), 160));
    if (!binary) return 0;
    l_float32 angle = 0, confidence = 0;
    if (pixFindSkew(binary.get(), &angle, &confidence) != 0) return 0;
    // Weak or tiny findings count as straight: 0.05 degrees gives 0, while -0.4 with confidence 5
    // is returned. The sign is that of the correcting turn, so the angle can go to Rotate
    // unchanged.
    if (confidence < 3.0f || std::fabs(angle) < 0.1f) return 0;
    return angle;
}

PixPtr Rotate(Pix* pix, double degrees) {
    if (degrees == 0) return PixPtr(pixClone(pix));
    return PixPtr(
        pixRotate(pix, static_cast<l_float32>(degrees * M_PI / 180.0), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
}

bool LooksSpeckled(Pix* pix, int dpi) {
    PixPtr gray(pixConvertTo8(pix, 0));
    PixPtr ink(gray ? pixThresholdToBinary(gray.get(), 128) : nullptr);
    Boxa* marks = ink ? pixConnCompBB(ink.get(), 8) : nullptr;
    if (!marks) return false;
    // Whole-number division: 300 dpi gives 3 pixels, 72 dpi gives 0 and is raised to 2. An unknown
    // resolution counts as 300.
    const int speck = std::max(2, (dpi > 0 ? dpi : 300) / 100);
    long specks = 0, others = 0;
    for (l_int32 i = 0, n = boxaGetCount(marks); i < n; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(marks, i, &x, &y, &w, &h);
        (w <= speck && h <= speck ? specks : others) += 1;
    }
    boxaDestroy(&marks);
    // With 60 specks, 100 other marks make the page speckled (120 > 100), but 120 do not. The
    // floor of 50 keeps sparse pages out.
    return specks >= 50 && specks * 2 > others;
}

int TypicalMarkHeight(Pix* pix) {
    PixPtr gray(pixConvertTo8(pix, 0));
    PixPtr ink(gray ? pixThresholdToBinary(gray.get(), 128) : nullptr);
    Boxa* marks = ink ? pixConnCompBB(ink.get(), 8) : nullptr;
    if (!marks) return 0;
    std::vector<int> heights;
    for (l_int32 i = 0, n = boxaGetCount(marks); i < n; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(marks, i, &x, &y, &w, &h);
        // Letters: neither specks nor lines, rules or pictures.
        if (h >= 4 && h <= 300 && w <= 3 * h && h <= 4 * w + 8) heights.push_back(h);
    }
    boxaDestroy(&marks);
    // Too few marks give no reliable median; SauvolaWindowPixels turns this 0 into its default of
    // 100.
    if (heights.size() < 20) return 0;
    // Only the middle element needs its sorted place, so a full sort is spared. An even count
    // takes the upper middle: index 10 of 20.
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

double SauvolaWindowPixels(Pix* pix) {
    // Three and a half median marks (mostly x-heights): about two em.
    const int mark = TypicalMarkHeight(pix);
    // A mark of 24 gives 84; 4 gives 14, raised to 16; 120 gives 420, cut to 400.
    return mark > 0 ? std::clamp(3.5 * mark, 16.0, 400.0) : 100.0;
}

std::vector<int> ColumnPaperLevels(Pix* pix) {
    const int depth = pixGetDepth(pix);
    if (depth != 8 && depth != 32) return {};
    PixPtr light(depth == 32 ? pixConvertRGBToLuminance(pix) : pixClone(pix));
    if (!light) return {};
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    const int wpl = pixGetWpl(light.get());
    const l_uint32* data = pixGetData(light.get());
    std::vector<int> levels(static_cast<std::size_t>(w)), column(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) column[std::size_t(y)] = GET_DATA_BYTE(data + y * wpl, x);
        // For 100 rows this is index 90, so paper filling the brightest tenth sets the level even
        // where ink covers the rest.
        const auto paper = column.begin() + (h * 9) / 10;
        std::nth_element(column.begin(), paper, column.end());
        levels[std::size_t(x)] = *paper;
    }
    return levels;
}

PixPtr EvenColumnLight(Pix* pix) {
    const int depth = pixGetDepth(pix);
    if (depth != 8 && depth != 32) return PixPtr(pixClone(pix));
    const std::vector<int> levels = ColumnPaperLevels(pix);
    PixPtr out(pixCopy(nullptr, pix));
    if (levels.empty() || !out) return nullptr;
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    const int outWpl = pixGetWpl(out.get());
    l_uint32* outData = pixGetData(out.get());
    for (int x = 0; x < w; ++x) {
        // Columns of (almost) black stay as they are: nothing to lift there.
        const int level = levels[std::size_t(x)];
        // At 255 there is nothing to lift. The lower bound also keeps the divisions below from
        // meeting zero.
        if (level >= 255 || level < 16) continue;
        for (int y = 0; y < h; ++y) {
            l_uint32* line = outData + y * outWpl;
            if (depth == 8) {
                // At level 100, paper 100 becomes 255 and ink 20 becomes 51. A brighter 130 would
                // give 331, which must be capped because the byte would wrap to 75.
                SET_DATA_BYTE(line, x, std::min(255, GET_DATA_BYTE(line, x) * 255 / level));
            } else {
                l_int32 r = 0, g = 0, b = 0;
                extractRGBValues(line[x], &r, &g, &b);
                // One factor for all three channels keeps the hue, except where a channel reaches
                // the cap.
                composeRGBPixel(std::min(255, r * 255 / level), std::min(255, g * 255 / level),
                                std::min(255, b * 255 / level), &line[x]);
            }
        }
    }
    return out;
}

bool LooksGray(Pix* pix) {
    if (pixGetDepth(pix) != 32) return true;
    int w = pixGetWidth(pix), h = pixGetHeight(pix);
    long colored = 0, total = 0;
    // Every fourth pixel both ways, about one in sixteen, is enough for a share.
    for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
            l_int32 r = 0, g = 0, b = 0;
            pixGetRGBPixel(pix, x, y, &r, &g, &b);
            int spread = std::max({r, g, b}) - std::min({r, g, b});
            if (spread > 40) ++colored;
            ++total;
        }
    }
    // Fewer than 2 coloured samples in 1000: of 10,000, 19 still pass as grey and 20 do not.
    return total == 0 || colored * 1000 < total * 2;
}

}  // namespace fre
