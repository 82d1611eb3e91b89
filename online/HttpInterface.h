#pragma once
// Small HTTP client for the features that fetch a file or a page: requests
// that return the reply body, file downloads with progress messages, and
// three text conversions. One object per job and thread; end it with Release.
#include "platform/base/HttpTransport.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <string>

class IHttpInterface {
public:
    // method 1 GET, any other POST. headers: "Name: value\r\n" lines; empty
    // sends the default block. The reply body, or "" on failure.
    virtual std::string Request(const std::string& url, int method, const std::string& body, std::string headers) = 0;
    virtual std::string RequestA(const std::string& url, int method, const std::string& body,
                                 const std::string& headers) = 0;
    virtual bool DownloadFileA(const std::string& url, const std::string& path) = 0;
    // The file appears under path only when it arrived whole.
    virtual bool DownloadFile(const std::string& url, const std::string& path) = 0;
    virtual void SetNotifyWindow(HWND hwnd) = 0;
    virtual void SetNotifyMessage(UINT message) = 0;
    virtual const std::string& GetErrorText() = 0;
    virtual const char* GetErrorTextPtr() = 0;
    virtual std::string AnsiToUnicode(const std::string& text) = 0;
    virtual std::string UnicodeToAnsi(const std::string& text) = 0;
    // Throws std::runtime_error for text that is not UTF-8.
    virtual std::string Utf8ToUnicode(const std::string& text) = 0;
    virtual void Release() = 0;
    // The download runs while *flag is true; the flag belongs to the caller
    // and to this object's downloads only (null: never stopped).
    virtual void SetContinueFlag(const std::atomic<bool>* flag) = 0;
    virtual void SetLimits(const yp::base::HttpLimits& limits) = 0;
    // The next downloads also check the body's SHA-256 (64 hex digits, any
    // case; "" checks nothing), taken while it streams in: a body of another
    // digest fails and leaves no file.
    virtual void SetExpectedSha256(const std::string& sha256) = 0;

protected:
    ~IHttpInterface() = default;
};

IHttpInterface* CreateHttpInterface();

// Download message kinds (lParam) sent to the notify window. Progress comes
// when the whole percent of the total has changed (ten times a second at
// most) and with the last piece.
inline constexpr LPARAM HTTP_NOTIFY_PROGRESS = 1;
inline constexpr LPARAM HTTP_NOTIFY_TOTAL = 4;
