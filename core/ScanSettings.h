#pragma once
// The process-wide scan values: how every capture is taken and processed,
// the scan mode the main window opens the scan window in, and the values
// the scan window and the main window hand each other. User-interface
// thread only, except where a comment says otherwise.
#include <cstdint>
#include <string>
#include <vector>

// ---- Stored settings (read and written by the scan window) ---------------
// 1 book (two pages), 2 single page, 3 source page (no processing),
// 4 synthesis, 5 area scans.
extern int g_nScanStyle;
// 0 unchanged, 1 colour, 2 shading, 3 seal, 4 grey, 5 threshold, 7 auto.
extern int g_nScanColorMode;
// Book pages: 0 no split, 1 left/right halves in order, 2 reversed.
extern std::uint8_t g_bSmartCutPositive;
// 0 off, 1 with finger cots, 3 without.
extern int g_nFingerRemoval;
extern int g_nCornerWhite;
extern int g_nRepairBlackEdge;
extern int g_nRotateByOrientation;
// Each object on the platen becomes its own picture (single page).
extern int g_bMultiTarget;
// Picture storage quality level 1, 2 or 3 (the settings dialog's).
extern int g_nPicStorageQuality;

// ---- Values that are not stored -------------------------------------------
// 0 normal scan, 1 re-scan of one file of the main list, 2 insert before a
// file of the main list; the mode of the last scan afterwards. The scanned-
// file merge reads it on its worker.
extern int g_nLastScanMode;
// Index in the main list of the file re-scanned or inserted at; after a
// normal scan, where the new files start.
extern int g_nRescanIndex;
// The main window's continuation number, -1 when reset; the scan window's
// strip counts on from it.
extern long long g_llScanContinuation;
// 1 once the main window has built its file list (the scan storage folder
// is settled then).
extern int g_bFileListBuilt;
// 1 after the first side of a synthesis pair was captured.
extern int g_bSynthesisSecondSide;
// Synthesis sheet: paper 0 A4, 1 A3; orientation 0 portrait, 1 landscape.
extern int g_nSynthesisPaper;
extern int g_nSynthesisOrientation;
extern int g_nPageFilling;
// 1: the hint shows when finger removal without finger cots is chosen.
extern int g_bNoCotPrompt;
// Size of live-video recordings: 1920 x 1080 (16:9) or 1600 x 1200 (4:3).
extern int g_nVideoFrameWidth;
extern int g_nVideoFrameHeight;
// Size the presenter's preview opens the camera at while not recording:
// 2592 x 1944 for 4:3, 1920 x 1080 for 16:9 (kept for the process).
extern int g_nVideoPreviewWidth;
extern int g_nVideoPreviewHeight;
// 1 while the presenter records.
extern int g_bVideoRecording;
// The pending-split indexes that pair the two halves of a spread; -1 none.
extern int g_nPendingSplitIndexA;
extern int g_nPendingSplitIndexB;
// Resolution chosen in the settings dialog, -1 when it is the device's own.
extern int g_nCustomDpi;
// One entry per processed picture of the open scan window: the synthesis
// side flag at that time (0 for a video).
extern std::vector<std::int32_t> g_vecItemSecondSide;
// The microphone and vendor id of the current device, from its description.
extern std::string g_strDeviceAudioName;
extern std::string g_strDeviceVid;

// Scan area of the area-scan style (kept between openings in that style).
struct ScanAreaRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};
extern ScanAreaRect g_rcScanArea;

// Names of the styles and colour modes as the settings file stores them.
// StyleName: "" for a value without a name; StyleValue: 0 for none.
std::string ScanStyleName(int style);
int ScanStyleValue(const std::string& name);
// "model_color" 1 ... "model_unchanged" 0; -1 for any other name.
int ScanColorModeValue(const std::string& name);
std::string ScanColorModeName(int mode);
