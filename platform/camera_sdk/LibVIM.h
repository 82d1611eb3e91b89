#pragma once
// LibVIM: the camera SDK's image library. Pictures are 24-bit, three bytes
// per pixel (blue, green, red unless said otherwise), top row first, rows
// padded to a multiple of 4 bytes (VIM_Stride). Every picture a function
// makes is new, allocated with VUT_Alloc and released with VUT_Free by the
// caller. Functions return 0 on success or a VIM_ERR_* code. One component
// handle may be used from several threads.
#include <cstdint>

inline constexpr int VIM_OK = 0;
inline constexpr int VIM_ERR_FAILED = 1;
inline constexpr int VIM_ERR_DECODE = 2;     // the data is not a picture we can read
inline constexpr int VIM_ERR_PARAM = 4;      // null pointer, bad size or rectangle, bad file name
inline constexpr int VIM_ERR_FILE_TYPE = 5;  // a file is not a picture
inline constexpr int VIM_ERR_WRITE = 6;      // a file cannot be written
inline constexpr int VIM_ERR_MEMORY = 9;
inline constexpr int VIM_ERR_READ = 10;       // a file cannot be read
inline constexpr int VIM_ERR_TURN = 12;       // the picture's size allows no lossless turn
inline constexpr int VIM_ERR_DISK_FULL = 28;  // a file cannot be written for want of room
inline constexpr int VIM_ERR_CANCELLED = 59;  // the PDF builder was deleted before it finished

// Bytes per row of a 24-bit picture (bits 24) or an 8-bit one (bits 8).
inline constexpr int VIM_Stride(int width, int bits = 24) { return (width * (bits / 8) + 3) & ~3; }

void* VIM_Create();
int VIM_Startup(void* image);
int VIM_Cleanup(void* image);
int VIM_Delete(void* image);

// mode 3: 24-bit output. Fills the picture's width and height.
int VIM_JPEG_To_DIB(void* image, const void* data, int length, int mode, int* width, int* height,
                    unsigned char** pixels);
// The same, decoded at the smallest of 1/8, 1/4, 1/2 of the full size that
// still comes to 3/4 of minWidth x minHeight (full size when none does):
// the preview needs about the pixels the window shows. whole (may be null)
// is set to 1 when the data was a whole JPEG (every MCU, the end marker, no
// decoder warning), else 0.
int VIM_JPEG_To_DIB_Scaled(void* image, const void* data, int length, int minWidth, int minHeight, int* width,
                           int* height, unsigned char** pixels, int* whole);
// YUY2 samples of width x height (length at least width * height * 2).
int VIM_YUY2_To_DIB(void* image, int width, int height, const void* data, int reserved, unsigned char** pixels);
int VIM_BGR_To_RGB(void* image, int width, int height, const unsigned char* pixels, unsigned char** out);
// Nearest-neighbour (mode 0) or bilinear (mode 1) scaling.
int VIM_RGB_SCALE(void* image, const unsigned char* pixels, int width, int height, int newWidth, int newHeight,
                  unsigned char** out, int mode);
// Smoothed scaling (area averaging when shrinking).
int VIM_RGB_AA_SCALE(void* image, int width, int height, const unsigned char* pixels, int newWidth, int newHeight,
                     unsigned char** out);
int VIM_DIB_CLIP(void* image, int bits, int width, int height, const unsigned char* pixels, int left, int top,
                 int clipWidth, int clipHeight, unsigned char** out);
// 8-bit grey picture (rows padded to 4 bytes).
int VIM_RGB_To_GRAY(void* image, int width, int height, const unsigned char* pixels, unsigned char** grey);
// Writes a JPEG file (quality 1..100, resolution in the JFIF density fields).
// order 0: the pixels are red, green, blue; 1: blue, green, red. The file
// appears whole or not at all.
int VIM_DIB_To_JPEG_EX(void* image, int order, int width, int height, const unsigned char* pixels, const char* path,
                       int quality, int dpiX, int dpiY);

// Writes a JPEG held in memory (a camera frame) as a file without decoding
// it: Huffman tables a camera left out are added (the standard ones), the
// picture is turned clockwise by angle (0, 90, 180, 270) without loss, and
// the JFIF density is set to dpi in both directions (96 below 1). width and
// height receive the saved picture's size. VIM_ERR_TURN when the size is not
// a whole number of MCUs for the turn, VIM_ERR_DECODE for bytes that are not
// a JPEG; the file appears whole or not at all.
int VIM_JPEG_Save(void* image, const void* data, int length, int angle, const char* path, int dpi, int* width,
                  int* height);

// Lists of picture files (for the PDF builder).
void* VIM_List_Create();
// VIM_ERR_PARAM for an empty name or a file that does not exist.
int VIM_List_Add(void* list, const char* file);
int VIM_List_Count(void* list, int* count);
int VIM_List_Clear(void* list);
int VIM_List_Delete(void* list);

// Builds a PDF of the list's pictures (one page each, sized by each
// picture's resolution) on a thread of its own; JPEG pages are re-encoded
// with quality when it is below 100. The list is copied at the call. The
// callback runs once on that thread: (error, file, page count, context).
using VIM_PDF_CALLBACK = void (*)(int error, const char* file, int pages, void* context);
void* VIM_Pdf_Create(void* image, void* list, const char* file, int quality, VIM_PDF_CALLBACK callback, void* context);
// Waits for the builder (cancelling it) and frees it.
int VIM_Pdf_Delete(void* builder);

const char* VIM_GetErrorStr(int code);
