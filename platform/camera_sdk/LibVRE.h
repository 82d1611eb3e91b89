#pragma once
// LibVRE: the camera SDK's recorder. H.264 video and AAC sound into an MP4
// file through the FFmpeg libraries. Video frames are drawn as the preview
// shows them (angle, zoom) at the recording size with a text list burned in.
// The file is written beside its name as NAME.part and takes its name when
// VRE_Cleanup finishes it. Functions return 0 or a VRE_ERR_* code.
#include <cstdint>

inline constexpr int VRE_OK = 0;
inline constexpr int VRE_ERR_FAILED = 1;
inline constexpr int VRE_ERR_PARAM = 2;
inline constexpr int VRE_ERR_STATE = 3;  // not started / already started
inline constexpr int VRE_ERR_FILE = 5;   // the file cannot be created or written
inline constexpr int VRE_ERR_MEMORY = 8;
inline constexpr int VRE_ERR_ENCODER = 21;  // no H.264 or AAC encoder, or it refused the settings
inline constexpr int VRE_ERR_BEHIND = 22;   // the encoder is a second of frames behind: this one is left out
inline constexpr int VRE_ERR_EMPTY = 23;    // a recording to recover holds no frame

// Progress after each video frame is in the file: its time stamp in
// milliseconds and the bytes written, on the recorder's encoder thread.
using VRE_CALLBACK = void (*)(std::int64_t elapsedMs, std::int64_t bytesWritten, void* context);

void* VRE_Create();
int VRE_Delete(void* recorder);
// encoder: {speed 0..5 (0 fastest), quality 0..100 (0 best)}; video: {0,
// width, height, frames per second}; audio: {channels, samples per second,
// bits per sample} of the sound blocks (null or channels 0: no sound track).
int VRE_Startup(void* recorder, void* image, const char* file, const std::int32_t* encoder, const std::int32_t* video,
                const std::int32_t* audio, VRE_CALLBACK callback, void* context);
// Flushes the encoders and finishes the file (nothing when not started).
// When the normal MP4 cannot be written (no room for it), the fragmented
// file takes the name instead, and the failure is returned.
int VRE_Cleanup(void* recorder);
// A recording a killed process left as part (NAME.part, fragmented MP4)
// becomes the normal MP4 target (the caller picks a free name), or the
// fragmented file moved there when there is no room to rewrite it; part is
// removed. VRE_ERR_EMPTY, with part removed and nothing written, when it
// holds no frame; any other failure leaves part as it is.
int VRE_Recover(const char* part, const char* target);
// One frame: 24-bit blue-green-red pixels, rows padded to 4 bytes. It is
// drawn and time-stamped at once and encoded on the recorder's own thread in
// order; VRE_Cleanup encodes what is still queued before it finishes the file.
int VRE_X264Encode(void* recorder, void* textList, int angle, int zoom, int mode, int value1, int value2, int width,
                   int height, const unsigned char* pixels);
// One sound block of signed 16-bit samples (length in bytes).
int VRE_FAACEncode(void* recorder, int value1, int value2, int length, const void* samples);

const char* VRE_GetErrorStr(int code);
