#pragma once
// Thumbnails of picture and video files: a bitmap fitted into a square, the
// bitmap saved as JPEG, and the thumbnail files of the file lists.
#include "core/PictureConvert.h"
#include "platform/dui/UIlib.h"

#include <string>

inline constexpr int kShellThumbnailSide = 110;

// A 24-bit bitmap (top-down DIB section) of the file's picture fitted into
// size x size (110 when absent), aspect kept, never enlarged: JPEG pictures
// by their DC values or the decoder's scaled load, other pictures by the
// image library, MP4 and WMV videos by their first frame. 0 with the bitmap
// in *bitmap (the caller's); a negative code when the file cannot be read.
int GetShellThumbnail(const std::string& path, HBITMAP* bitmap, const SIZE* size = nullptr);
// Saves the bitmap as a JPEG file (replaced whole) and deletes it (also on
// failure; *bitmap becomes null): its size, 0 x 0 on failure.
ThumbnailSize SaveBitmapToFile(HBITMAP* bitmap, const std::string& path);
// The thumbnail file of a picture: the bitmap above when there is one, else
// the picture read by the image library and shrunk into 75 x 105 (aspect
// kept, area interpolation); 50 x 50 when neither works. The bitmap's file
// is replaced whole but, when it is new, not flushed to disk (a cache).
ThumbnailSize MakeThumbnailFile(const std::string& picture, const std::string& thumbnail);
// Tests switch the bitmap step off to reach the image-library step.
void UseShellThumbnails(bool use);
// A large enough JPEG's bitmap comes from its DC values (JpegDcPicture.h);
// tests switch that off to reach the decoder's scaled load.
void UseDcThumbnails(bool use);
