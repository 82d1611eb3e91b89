#pragma once
// The second grabber and video player ("Vidrel"): the live camera picture of
// the presenter with annotations, zoom, freezing, snapshots and MP4
// recording with sound; the player of video files with sound; the media
// information of video files. The camera goes through the camera SDK's
// device, image and recorder libraries, files through the FFmpeg libraries,
// sound through ALSA; none of them shows here. Calls come from the
// user-interface thread unless said otherwise; messages are posted from the
// grabber's own threads.
#include "platform/win/WinSurface.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The record a grabber message carries in wParam. It belongs to the grabber
// until it is given back (FreeEventRecord, ProcessFrameEvent,
// ShowPlaybackFrame); records not given back are freed by Release.
struct VidrelRecord {
    std::int64_t value;  // frame number, elapsed milliseconds, or play position in milliseconds
    std::int32_t kind;   // playback: 2 for a record that must be shown (first after open, seek or resume; last)
    std::int32_t tag;    // the grabber's mark
    std::int64_t reserved[2];
    std::uint64_t bytes;  // recording progress: bytes written
};
static_assert(sizeof(VidrelRecord) == 40);
static_assert(offsetof(VidrelRecord, bytes) == 32);

inline constexpr HRESULT VIDREL_E_POINTER = static_cast<HRESULT>(0x80004003u);   // the microphone failed
inline constexpr HRESULT VIDREL_E_NODEVICE = static_cast<HRESULT>(0x80070490u);  // no such camera
// wParam of the notice message: a stopped recording's file is finished, or a
// recording ended by itself (a write or encoder failure).
inline constexpr WPARAM VIDREL_NOTICE_RECORD_FINISHED = 1;
inline constexpr WPARAM VIDREL_NOTICE_RECORD_FAILED = 2;

// Draw codes of SetDrawMode.
inline constexpr int VIDREL_DRAW_MOVE = 0;
inline constexpr int VIDREL_DRAW_CURVE = 1;
inline constexpr int VIDREL_DRAW_LINE = 4;
inline constexpr int VIDREL_DRAW_RECT = 10;
inline constexpr int VIDREL_DRAW_OVAL = 16;
inline constexpr int VIDREL_DRAW_TRIANGLE = 22;
inline constexpr int VIDREL_DRAW_ERASER = 26;
inline constexpr int VIDREL_DRAW_LASER = 255;

class CYelkCammerGrabberImp {
public:
    // notifyWindow receives the grabber's messages; the rectangle (window
    // client pixels) is where it draws.
    static CYelkCammerGrabberImp* CreateSelfInstance(HWND notifyWindow, int left = 0, int top = 0, int right = 0,
                                                     int bottom = 0);
    // Stops every thread, finishes a recording, frees records not given back.
    void Release();

    // Failures are also written to this log file.
    void SetLogFile(const std::string& path);
    void SetNotifyWindow(HWND window);
    void SetDisplayRect(int left, int top, int right, int bottom);

    // ---- Files -------------------------------------------------------------
    // Non-zero when the file holds a readable video stream: duration in
    // milliseconds, frame width and height in pixels (each may be null).
    int GetMediaInfo(const std::string& path, int* durationMs, int* width, int* height);
    // The first decodable frame as 24-bit blue-green-red rows, top row first,
    // packed (width x 3 bytes a row). False when there is none.
    bool GetFirstFrame(const std::string& path, std::vector<std::uint8_t>& bgr, int* width, int* height);

    // ---- Live picture ------------------------------------------------------
    void SetFinishMessage(UINT message);            // the live stream ended (camera lost)
    void SetEventMessage2(UINT message);            // notices (VIDREL_NOTICE_*)
    void SetFrameMessage(UINT message, int value);  // a new picture is ready
    void SetRecordProgressMessage(UINT message);
    void SetCaptureSize(int width, int height);
    // videoPid: the camera's product id text (or any name the device library
    // takes); audioName: the microphone. 0 when open, VIDREL_E_POINTER when
    // a microphone exists but will not open, VIDREL_E_NODEVICE without the
    // camera, E_FAIL otherwise. Without any microphone the camera opens
    // without sound.
    HRESULT OpenDevice(const std::string& videoPid, const std::string& audioName);
    // Hands the last composed picture (display size, 32-bit) and its top-left
    // corner in client coordinates to draw; nothing before the first.
    void Paint(const std::function<void(const SurfaceFrame& frame, int left, int top)>& draw);
    void StopPreview(int reserved);
    bool IsOpen() const;
    bool HasSound() const;

    // Recording of the composed picture at the capture size.
    void SetRecordOption(int option);
    HRESULT StartRecord(const std::string& path);
    // The file is finished on a thread of its own; the notice message with
    // VIDREL_NOTICE_RECORD_FINISHED follows when it is whole.
    void StopRecord();
    bool IsFinishingRecord() const;
    // 1 pauses, 0 continues: the recording while one runs, else the picture.
    HRESULT PauseRecord(int pause);

    // ---- Annotations -------------------------------------------------------
    void SetDrawMode(int code);
    void SetPenColor(int red, int green, int blue);
    void SetLineWidth(int width);
    void UndoDrawing();
    void ClearDrawing();
    // The number of annotations on the picture (0: none).
    int GetDrawingState();
    // text (UTF-8) at a client point; face: the wanted face (one that has
    // the text's characters stands in when it has not); pixelHeight: the
    // character height.
    void DrawTextAt(const std::string& text, const std::string& face, int pixelHeight, bool bold, bool italic, int x,
                    int y);
    void OnLButtonDown(UINT keys, int x, int y);
    // Also called from other threads.
    void OnMouseMove(UINT keys, int x, int y);
    void OnLButtonUp(UINT keys, int x, int y);
    // Positive enlarges, negative reduces; 120 is one wheel notch, any
    // smaller step one notch too.
    void ZoomStep(int step);
    void ResetZoom();
    int GetZoom() const;
    // 2000: automatic exposure; other values the camera's manual exposure.
    void SetExposure(int value);
    // While set, new annotations are temporary marks that vanish three
    // seconds after they are drawn.
    void SetTempSign(int flag, int reserved);
    // The composed picture at the capture size as a JPEG file (96 dpi): 0 when written.
    HRESULT SaveSnapshot(const std::string& path);
    void AnswerNotice(int a, int b);
    int PollTimer();
    void ProcessFrameEvent(VidrelRecord* record, int reserved);
    void FreeEventRecord(VidrelRecord* record);

    // ---- Playback ----------------------------------------------------------
    void SetProgressMessage(UINT message);
    // Plays the file into a child surface of the notify window at the
    // display rectangle; its duration in seconds (0 or less when it cannot
    // be played).
    std::int64_t OpenMediaFile(const std::string& path);
    void PausePlayback(int pause);
    void SeekPlayback(std::int64_t seconds);
    void StopPlayback();
    // Gives a progress record back (its frame is already shown).
    void ShowPlaybackFrame(VidrelRecord* record);
    bool IsPlaying() const;

    // Records handed out and not given back (for tests).
    int OutstandingRecords() const;
    // Live pictures composed, and those of them Paint handed to its caller
    // (for tests and benchmarks: a picture composed over before it was
    // painted was never shown).
    std::int64_t ComposedPictures() const;
    std::int64_t PaintedPictures() const;
    // CPU the player's decode thread has spent drawing frames into display
    // pictures (converting and reducing them), in ms (for benchmarks: the
    // rest of that thread's time is decoding).
    double PlaybackDrawCpuMs() const;

    // The grabber's parts (opaque outside it).
    struct Shared;
    struct Live;
    struct Player;

private:
    CYelkCammerGrabberImp();
    ~CYelkCammerGrabberImp();
    void Log(const std::string& text) const;

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Live> m_live;
    std::unique_ptr<Player> m_player;
};
