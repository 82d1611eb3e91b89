#pragma once
// Notices the scanner service pushes: the request, the reply, the lists of
// notices the user dismissed for good, and whether a notice is still due.
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// The settings button shows its red dot (posted to the main window).
inline constexpr UINT WM_SHOW_SETTINGS_RED_DOT = 1467;
// A due notice (lParam a MessagePushInfo* the receiver deletes).
inline constexpr UINT WM_SHOW_MESSAGE_PUSH = 1468;

// Notice kinds.
inline constexpr int kNoticeSoftware = 1;
inline constexpr int kNoticeFirmware = 2;
inline constexpr int kNoticeNews = 100;

struct MessagePushInfo {
    int msg_code = 0;
    int news_id = 0;
    std::string msg;  // UTF-8
    std::string href_link;
    std::string href_text;  // UTF-8
    int force = 0;
    int online = 0;
    std::string sv;
    std::string fv;
    std::string img_url;
    std::string update_url;
    std::string fw_update_url;
    // The notice picture, fetched and checked before the window opens ("" none).
    std::string picturePath;
};

// Splits text at delimiter (one character; an empty delimiter clears out
// and gives 0). Two items joined by "&" give two pieces, "" one empty piece,
// a trailing "&" a last empty piece. Returns the count.
int SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter);

// The notice request's address for the installation; values percent-encoded.
std::string MessagePushUrl();
// Reads a reply body; a member that is missing or of another type reads as 0
// or "". False when the body is not a JSON object.
bool ParseMessagePushReply(const std::string& body, MessagePushInfo& info);

// The settings key of a kind's dismissal list, and the item a notice is
// recorded by.
const char* DismissalKey(int kind);
std::string DismissalItem(const MessagePushInfo& info);
// True when a notice of kind 1, 2 or 100 is not in its dismissal list.
bool IsNoticeDue(const MessagePushInfo& info);
// Appends "&" and the notice's item to its list.
void RecordDismissal(const MessagePushInfo& info);

// The notice check (a worker's job): asks the service once, posts
// WM_SHOW_SETTINGS_RED_DOT for a due software or firmware notice and, when
// the answer came within showWithinMs of the start (monotonic clock), the
// notice with its picture as WM_SHOW_MESSAGE_PUSH to target. 1 when the
// request could not be sent, else 0.
int RunMessagePushCheck(HWND target, long long showWithinMs);
inline constexpr long long kNoticeShowWithinMs = 3 * 60 * 1000;

// Fetches a notice picture (https, or http to a loopback test server) and
// stores it decoded and re-encoded as PNG at path. False (nothing left at
// path) when it cannot be fetched or decoded.
bool FetchNoticePicture(const std::string& url, const std::string& path);
