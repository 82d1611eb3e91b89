/*
 * Sends HTTP requests and streams downloads to disk through PerformHttpExchange, turning failures
 * into a stored error text. Limits, notify window, continue flag and expected digest are kept in
 * the object, so they must be set before the call they are meant for and stay in force for later
 * ones. A download moves through two callbacks: the header callback accepts the reply and opens
 * the file, and the sink writes, hashes and reports each piece. The file is committed only after
 * the length and the digest have been checked.
 */
#include "online/HttpInterface.h"

#include "core/LanguageXml.h"
#include "core/TextConvert.h"
#include "online/Sha256.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinMessages.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>

namespace {

// Four GiB. The cast comes before the shift because 4 << 30 does not fit a 32-bit int.
constexpr std::size_t kMaxDownloadBytes = std::size_t(4) << 30;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

class CHttpConnect final : public IHttpInterface {
public:
    std::string Request(const std::string& url, int method, const std::string& body, std::string headers) override {
        return RequestA(url, method, body, headers);
    }
    std::string RequestA(const std::string& url, int method, const std::string& body,
                         const std::string& headers) override;
    bool DownloadFileA(const std::string& url, const std::string& path) override {
        return DownloadFile(::AnsiToUnicode(url), ::AnsiToUnicode(path));
    }
    bool DownloadFile(const std::string& url, const std::string& path) override;
    void SetNotifyWindow(HWND hwnd) override { m_hNotifyWnd = hwnd; }
    void SetNotifyMessage(UINT message) override { m_nNotifyMsg = message; }
    const std::string& GetErrorText() override { return m_strError; }
    const char* GetErrorTextPtr() override { return m_strError.c_str(); }
    // The leading :: picks the free function. Without it this member would call itself without
    // end.
    std::string AnsiToUnicode(const std::string& text) override { return ::AnsiToUnicode(text); }
    std::string UnicodeToAnsi(const std::string& text) override { return ::UnicodeToAnsi(text); }
    // Valid text comes back unchanged; only the check can fail.
    std::string Utf8ToUnicode(const std::string& text) override {
        if (!IsValidUtf8(text)) throw std::runtime_error("Utf8ToUnicode出错：无效的UTF-8字符串。");
        return text;
    }
    // The object must come from new, and no pointer to it may be used afterwards.
    void Release() override { delete this; }
    // Only the pointer is kept, so the flag must outlive the downloads that read it.
    void SetContinueFlag(const std::atomic<bool>* flag) override { m_pContinue = flag; }
    void SetLimits(const yp::base::HttpLimits& limits) override {
        m_limits = limits;
        // Tells limits chosen by the caller from the defaults. Once set, DownloadFile no longer
        // applies its own longer time and larger size.
        m_bLimitsSet = true;
    }
    void SetExpectedSha256(const std::string& sha256) override { m_strExpectedSha256 = sha256; }

private:
    // The code may be an HTTP status, a curl code or an errno value; a missing page gives
    // "请求页面不存在,系统错误码：404". Success does not clear the text, so it has meaning only after a failed
    // call.
    void SetError(const char* message, long code) {
        m_strError = std::string(message) + ",系统错误码：" + std::to_string(code);
    }
    std::vector<std::string> HeaderLines(const std::string& url, const std::string& headers) const;
    bool Continue() const { return !m_pContinue || m_pContinue->load(); }

    HWND m_hNotifyWnd = nullptr;
    UINT m_nNotifyMsg = 0;
    std::string m_strError;
    const std::atomic<bool>* m_pContinue = nullptr;
    yp::base::HttpLimits m_limits;
    bool m_bLimitsSet = false;
    std::string m_strExpectedSha256;
};

std::vector<std::string> CHttpConnect::HeaderLines(const std::string& url, const std::string& headers) const {
    std::vector<std::string> lines;
    if (headers.empty()) {
        lines = {"nReferer: " + yp::base::UrlHost(url), "Content-Type: application/x-www-form-urlencoded",
                 "Accept: */*", "Connection: Keep-Alive"};
        return lines;
    }
    std::size_t pos = 0;
    while (pos < headers.size()) {
        std::size_t end = headers.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = headers.size();
        // A CR LF pair ends a line at the CR and then yields an empty piece at the LF, which is
        // dropped here. "A: 1\r\nB: 2" therefore gives two lines, and a lone CR or LF works as
        // well.
        if (end > pos) lines.push_back(headers.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::string CHttpConnect::RequestA(const std::string& url, int method, const std::string& body,
                                   const std::string& headers) {
    if (url.empty()) return "";
    yp::base::HttpExchange request;
    request.url = url;
    // A GET ignores the body argument.
    if (method != 1) {
        request.method = yp::base::HttpMethod::kPost;
        request.body = body;
    }
    request.headers = HeaderLines(url, headers);
    request.limits = m_limits;
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply)) {
        if (reply.curlCode == 6 /* could not resolve */ || reply.curlCode == 7 /* could not connect */ ||
            reply.curlCode == 3 /* bad address */)
            SetError("连接HTTP服务器失败", reply.curlCode);
        else
            SetError("发送HTTP请求失败", reply.curlCode);
        return "";
    }
    if (reply.status == 404) {
        SetError("请求页面不存在", reply.status);
        return "";
    }
    // A 2xx reply with an empty body also returns "", so the result alone does not tell it from a
    // failure.
    if (reply.status < 200 || reply.status > 299) {
        SetError("查询HTTP返回头失败", reply.status);
        return "";
    }
    return reply.body;
}

bool CHttpConnect::DownloadFile(const std::string& url, const std::string& path) {
    if (url.empty()) {
        SetError("下载地址为空", 0);
        return false;
    }
    if (path.empty()) {
        SetError("创建文件失败，可能是文件正在被占用", ENOENT);
        return false;
    }
    // A malformed digest is refused before any traffic, since no body could ever match it.
    if (!m_strExpectedSha256.empty() && !IsSha256Hex(m_strExpectedSha256)) {
        SetError("下载文件校验失败", EINVAL);
        return false;
    }
    yp::base::FileReplace file;
    // A new file needs no flush: the rename alone shows it whole or not at
    // all. A file it replaces is still flushed first.
    file.SetFlushNewFiles(false);
    std::unique_ptr<CSha256Thread> digest;  // beside the download, not after it
    if (!m_strExpectedSha256.empty()) digest = std::make_unique<CSha256Thread>();
    // Stays -1 until the headers are accepted, so a transfer that ends earlier can never pass the
    // received == total check.
    long long total = -1;
    long long received = 0;
    long long lastPercent = -1;
    // Set one interval back so that the first piece may be reported at once.
    auto lastSent = std::chrono::steady_clock::now() - kProgressInterval;
    const char* failure = nullptr;
    long failureCode = 0;

    yp::base::HttpExchange request;
    request.url = url;
    request.headers = HeaderLines(url, "");
    request.limits = m_limits;
    if (!m_bLimitsSet) {  // big packages: the speed limit ends a stall sooner
        request.limits.totalTimeoutMs = yp::base::kLongTransferMs;
        request.limits.maxBodyBytes = kMaxDownloadBytes;
    }
    request.onHeaders = [&](long status, long long length) {
        if (status == 404) {
            failure = "请求文件不存在!";
            failureCode = status;
            return false;
        }
        // A negative length means that the size was not announced. It is refused because the sink
        // and the final check both count against the total.
        if (status < 200 || status > 299 || length < 0) {
            failure = "查询HTTP返回头失败";
            failureCode = status;
            return false;
        }
        total = length;
        if (total != 0 && m_hNotifyWnd)
            SendMessage(m_hNotifyWnd, m_nNotifyMsg, static_cast<WPARAM>(total), HTTP_NOTIFY_TOTAL);
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        // An error here is not looked at, because Open below then fails and reports it. Opening
        // only after the status is accepted means that an error reply creates no file.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (!file.Open(path)) {
            failure = "创建文件失败，可能是文件正在被占用";
            failureCode = errno;
            return false;
        }
        return true;
    };
    request.sink = [&](const char* data, std::size_t size) {
        // With 10 bytes announced and 8 received, a piece of 4 is refused before it is written. No
        // failure is set here, so the length check after the transfer supplies the message.
        if (received + static_cast<long long>(size) > total) return false;  // more than announced
        if (!file.Write(data, size)) {
            failure = "下载文件失败，请检查网络设置";
            failureCode = errno;
            return false;
        }
        if (digest) digest->Feed(data, size);
        received += static_cast<long long>(size);
        // A send to another thread waits for its loop: one per piece would
        // pace the download. One per whole percent, ten a second at most,
        // and always the last.
        const long long percent = received * 100 / total;
        const auto now = std::chrono::steady_clock::now();
        if (m_hNotifyWnd && (received == total || (percent != lastPercent && now - lastSent >= kProgressInterval))) {
            lastPercent = percent;
            lastSent = now;
            SendMessage(m_hNotifyWnd, m_nNotifyMsg, static_cast<WPARAM>(received), HTTP_NOTIFY_PROGRESS);
        }
        // The flag is read after each piece, so a stop takes effect when the next data arrives and
        // not during a silent wait.
        return Continue();
    };
    yp::base::HttpReply reply;
    bool arrived = yp::base::PerformHttpExchange(request, reply);
    if (!failure && reply.tooLarge) {
        failure = "下载文件失败，请检查网络设置";
        failureCode = EFBIG;
    }
    // No file was opened, so the transfer ended before its headers were accepted. The earlier,
    // more exact reasons set by the callbacks keep precedence throughout.
    if (!failure && !arrived && !file.IsOpen()) {
        failure = reply.curlCode == 6 || reply.curlCode == 7 || reply.curlCode == 3 ? "连接HTTP服务器失败"
                                                                                    : "发送HTTP请求失败";
        failureCode = reply.curlCode;
    }
    // The count catches a short body, and arrived catches a transfer that ended badly after the
    // last byte. The flag then tells a stop by the caller from a network failure.
    if (!failure && (received != total || !arrived)) {
        failure = Continue() ? "下载文件失败，请检查网络设置" : "已中断下载！";
        failureCode = reply.curlCode;
    }
    if (!failure && digest) {
        const std::string actual = digest->Finish();
        // An empty digest counts as a mismatch. This comes before Commit, so a wrong body never
        // appears under path, and the message carries the actual digest in place of an error code.
        if (actual.empty() || strcasecmp(actual.c_str(), m_strExpectedSha256.c_str()) != 0) {
            file.Abort();
            m_strError = "下载文件校验失败，SHA-256：" + actual;
            return false;
        }
    }
    if (!failure && !file.Commit()) {
        failure = "创建文件失败，可能是文件正在被占用";
        failureCode = file.Error();
    }
    if (failure) {
        // Also reached when the file was never opened, for example after a 404.
        file.Abort();
        SetError(failure, failureCode);
        return false;
    }
    return true;
}

}  // namespace

// The caller owns the object and must end it with Release; the interface's protected destructor
// rules out delete.
IHttpInterface* CreateHttpInterface() { return new CHttpConnect(); }
