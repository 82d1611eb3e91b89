#pragma once
// Control of the built-in virtual camera, for tests and for the default
// installation. Process-wide: the virtual camera is one device. Everything
// here may be called from any thread at any time; changes apply to the next
// frame or the next open.
#include <cstdint>

// USB ids of the virtual camera in device lists (made up inside the
// open-hardware vendor range; no real product carries them).
inline constexpr std::uint16_t kVirtualCameraVendorId = 0x1209;
inline constexpr std::uint16_t kVirtualCameraProductId = 0xCA30;
inline constexpr const char* kVirtualCameraPid = "CA30";
inline constexpr const char* kVirtualCameraName = "Yelk Virtual Camera";

// C names, so that a host of the camera library can reach the library's own
// virtual camera with dlsym.
extern "C" {

// Plugs the camera in or out. Unplugging an open camera stops its frames,
// sets its status to lost and posts the status message; while unplugged it
// is not listed and every open fails with VDV_ERR_NO_DEVICE.
void VCAM_SetPlugged(bool plugged);
bool VCAM_IsPlugged();
// The next `count` opens fail with error (a VDV_ERR_* value); 0 clears.
void VCAM_FailNextOpens(int error, int count = 1);
// Frames per second reported and delivered (15 by default; 1..60).
void VCAM_SetFrameRate(int fps);
// Frames of each still page in the turn sequence at the next open (0: three
// seconds' worth, the default). The sequence is four turns of 12 frames
// between five still pages and repeats; VCAM_TurnSequenceFrames gives its length.
void VCAM_SetStillFrames(int frames);
int VCAM_TurnSequenceFrames(int stillFrames);
// VDV_FRAME_JPEG (default) or VDV_FRAME_YUY2.
void VCAM_SetFrameKind(int kind);
// YUY2 frames are delivered cut to half their length (a broken transfer).
void VCAM_SetShortFrames(bool shortFrames);
// Pauses frame delivery of an open camera (frames are neither made nor sent).
void VCAM_SetPaused(bool paused);
// Presses the scan key once (the callback runs on the camera's thread).
void VCAM_PressScanKey();
// Firmware text answered to instruction 29 (at most 62 bytes are sent) and
// the focus values answered to instruction 18.
void VCAM_SetFirmwareText(const char* text);
void VCAM_SetFocusState(int type, int position, int state);
// The page carries a Code 128 barcode of text (printable ASCII, at most 40
// characters) from the next frame on; null or "" removes it. False (and no
// change) for a text it cannot print.
bool VCAM_SetBarcodeText(const char* text);
// Frames delivered since the process started.
std::int64_t VCAM_FramesDelivered();
// Last values the device library was given (for tests).
int VCAM_LastManualFocus();
int VCAM_LastPowerLineFrequency();
// The exposure last set (VDV_PROPERTY_EXPOSURE; -1 automatic). A manual
// value shows as brightness: 1000 is the automatic level, lower is darker.
int VCAM_LastExposure();
// The microphone: its tone (default), none at all (opens give no sound
// format), or one that fails to open (VDV_ERR_AUDIO).
inline constexpr int VCAM_MIC_TONE = 0;
inline constexpr int VCAM_MIC_NONE = 1;
inline constexpr int VCAM_MIC_FAILING = 2;
void VCAM_SetMicrophone(int mode);
// Restores every default (plugged, 15 fps, JPEG, whole frames, firmware
// "VCAM 1.0", no barcode, no failures, the tone, automatic exposure).
void VCAM_Reset();

}  // extern "C"
