#pragma once
// The platform's picture decoders into image-library pictures: JPEG files
// through TurboJPEG, everything else (and JPEGs it does not read cleanly)
// through FreeImage.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Decodes the file into an 8-bit picture, top row first: grey pictures (1-bit
// and grey 8-bit included) one channel, palette and other pictures three,
// pictures with alpha four. jpegSizeHint > 0 lets a JPEG decode at reduced
// scale (scaled DCT): the smallest scale whose longer side still has that
// many pixels. JPEGs decode with the fast DCT and plain upsampling (the same
// pixels by either decoder), turned upright by their EXIF orientation. False
// when the file is not a picture the decoders read (picture untouched then).
// *wholeSize (when given) gets the picture's own size as shown, also when
// the decode is scaled. *damaged (when given) tells a JPEG that is not whole
// (cut short, damaged data): its decode shows only what could be read.
bool DecodePicture(const std::string& path, cv::Mat& picture, int jpegSizeHint = 0, cv::Size* wholeSize = nullptr,
                   bool* damaged = nullptr);
// The same with the file's bytes already read by ReadJpegFile (empty when it
// gave none): a JPEG is not read again.
bool DecodePicture(const std::string& path, const std::vector<unsigned char>& jpeg, cv::Mat& picture,
                   int jpegSizeHint = 0, cv::Size* wholeSize = nullptr, bool* damaged = nullptr);
// FreeImage alone, as DecodePicture falls back to it (its full JPEG decode is
// the benchmarks' measure).
bool DecodePictureWithFreeImage(const std::string& path, cv::Mat& picture, int jpegSizeHint = 0);
// The whole file into bytes (their room reused) when it starts as a JPEG
// does (below 1 GB); false with bytes empty otherwise.
bool ReadJpegFile(const std::string& path, std::vector<unsigned char>& bytes);
