#pragma once
// Small fixed rules of the camera object: accepted capture sizes, frame
// thinning, the overlay drawn over a frame, and the translation of
// component errors into VXError values.
#include "platform/camera_sdk/LibVGR.h"
#include "platform/pagora/ImageProcessParam.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrix {

bool IsCaptureSize(int width, int height);

// Frame thinning over a running counter that open resets: at 15 frames per
// second 2 of every 3 frames are kept, at 25 2 of every 5, else all.
bool KeepFrame(int frameRate, std::int32_t counter);

// One detected object's outline (frame pixels or normalised; see ChooseOverlay).
struct Quad {
    float x[4];
    float y[4];
};

struct OverlayChoice {
    bool texts = false;  // draw text lists 1 and 2
    std::vector<VGR_ITEM> items;
    int mode = VGR_OVERLAY_NONE;
};

// processType: 0..4; objects: the detected objects, normalised to the frame;
// overlay: the view's overlay corners (all zero: none); detectMode 3 or 4.
OverlayChoice ChooseOverlay(bool recording, int processType, bool multiObject, const std::vector<Quad>& objects,
                            const float overlay[8], int detectMode);

// Component error -> VXError.
// Opens and stream starts: 5 -> 17; 6, 22 -> 18; 24 -> 35; 25 -> 36; other -> 1
int DeviceOpenError(int vdvError);
int WaterMarkError(int vgrError);      // 2 -> 1, 5 -> 5, 6 -> 4, 7 -> 26, other unchanged
int ListAddError(int vimError);        // 4 -> 4, 9 -> 7, other -> 1
int PdfError(int vimError);            // 5 -> 11, 6 -> 21, 9 -> 7, 10 -> 24, 30/47 -> 12, 59 -> 29
int HttpError(int vutError);           // 5 -> 24, 9 -> 12, 10 -> 22, other -> 1
int RecorderStartError(int vreError);  // 8 -> 7, 21 -> 29, other -> 1
int ProcessError(int processError);    // 4/9/48 -> 7, 30/31/44/49 -> 29, 28 (disk full) -> 33, other -> 1
int PictureWriteError(int vimError);   // 0 -> 0, disk full -> 33, other -> 34

// ---- Grabs ----
// The part after the last "/".
std::string FileNamePart(const std::string& path);
// folder + "/" + name ("/" only when missing; an empty folder gives name).
std::string JoinFolder(const std::string& folder, const std::string& name);
// File type code of the name's last component (2 JPEG, 0 BMP, 13 PNG, 18 TIFF,
// 30 PDF) and the VXError of the grab's checks (11, 13, 6).
int FileTypeOf(const std::string& path, int quality, int compress, int* code);
// "dir/p.jpg", 2 -> "dir/p_2.jpg"; a name without extension gets "_2.jpg" appended.
std::string ObjectFileName(const std::string& path, int number);
// Colour type of a grab -> nTypeColor, nParam08, nParam12.
void ApplyColourTable(ImageProcessParam& p, int color);
// Finger-removal setting -> nTypeFingerRemove, nTypeFingerGlove.
void ApplyFingerRemoval(ImageProcessParam& p, std::uint8_t setting);
// Normalised object corners turned clockwise by angle about the centre, reordered.
void RotateObjectCorners(float corners[8], int angle);
// A UTF-8 copy for a message's buffer (VUT_Alloc; the host frees it).
char* EventText(const std::string& text);

}  // namespace ostrix
