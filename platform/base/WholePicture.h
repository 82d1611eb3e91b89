#pragma once
// Reading a picture whole or not at all: the one strict read of every path
// that writes a picture from one it has read (batch tools, exports, the
// image-algorithm layer), and of the views that must tell a damaged picture.
#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace yp::base {

// Pictures of more pixels than this are refused before they are decoded.
inline constexpr long long kMaxPicturePixels = 200LL * 1000 * 1000;

// Width and height from a JPEG frame header or a PNG IHDR; false when the
// bytes are neither (the decoder then decides).
bool PictureHeaderSize(const std::vector<unsigned char>& bytes, long long* width, long long* height);

// The same from a file (a JPEG's frame header is found however much
// metadata comes before it; the size is the stored one).
bool ReadPictureHeaderSize(const std::string& path, long long* width, long long* height);
// Whether the file's header gives more than kMaxPicturePixels pixels.
bool PictureFileTooLarge(const std::string& path);

// Turns a decoded picture as its EXIF orientation (1-8) says; 1 and other
// numbers leave it as it is. Raises the image library's errors.
void TurnUpright(cv::Mat& picture, int orientation);

// The image library's plain read of a file (cv::imread with flags), a JPEG
// turned upright by its EXIF orientation whatever the flags; empty when it
// cannot be read. Raises the image library's errors.
cv::Mat ReadPictureUpright(const std::string& path, int flags);

// Decodes a picture file's bytes with the image library's read flags, a
// JPEG turned upright by its EXIF orientation (TurnUpright) unless the flags
// ask for IMREAD_IGNORE_ORIENTATION or IMREAD_UNCHANGED. A
// JPEG counts only when it is whole (every MCU, the end marker; checked on a
// second thread while it decodes); a picture whose header gives more than
// maxPixels pixels is refused before decoding. With intoPicture the pixels
// go into picture's own buffer when it has the decoded size and type (the
// caller vouches that nothing else reads it). False, with picture released
// and the reason in why, otherwise. Never throws.
bool DecodeWholePicture(const std::vector<unsigned char>& bytes, int flags, cv::Mat& picture, std::string* why,
                        bool intoPicture = false, long long maxPixels = kMaxPicturePixels);

// The same for a file, as three-channel colour by default (into its own
// pixels when it alone holds a buffer of the picture's size). False for a
// missing, empty, oversized, truncated or damaged file or one that is no
// picture.
bool ReadWholePicture(const std::string& path, cv::Mat& picture, std::string* why, int flags = -1);
// Whether a file holds a whole picture, as a writer checks what it wrote:
// not empty, a JPEG whose segments and scans run to its end marker (its
// codes are not walked, no pixels made), any other picture decoded. False,
// with the reason in why, otherwise.
bool IsWholePictureFile(const std::string& path, std::string* why);
// The same for a picture that is only shown at shownScale(its size) (at most
// 1) of its size (sizes as shown, upright): a JPEG shown at half its size or less is decoded reduced
// by 2, 4 or 8, never below the shown size. fullSize gets the file's own
// size (empty on failure).
bool ReadPictureToShow(const std::string& path, cv::Mat& picture, std::string* why,
                       const std::function<double(cv::Size full)>& shownScale, cv::Size* fullSize);

}  // namespace yp::base
