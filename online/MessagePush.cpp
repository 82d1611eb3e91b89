/*
 * Asks the service for a notice and decides whether the user should see it. RunMessagePushCheck
 * builds the address, sends the request, parses the reply into a MessagePushInfo and drops it when
 * IsNoticeDue finds it dismissed; what remains reaches the window as posted messages. The
 * dismissal lists live in g_ConctrlIni: RecordDismissal appends to the same key that IsNoticeDue
 * reads, and both take key and item from DismissalKey and DismissalItem, so a change to either
 * helper affects both sides.
 */
#include "online/MessagePush.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "online/FormulaNetRequest.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"
#include "platform/win/WinMessages.h"

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr std::size_t kMaxPictureBytes = 8u << 20;
constexpr const char* kSection = "MessagePushWindow";

// root must be an object, which ParseMessagePushReply checks first. Through the const reference,
// operator[] looks up without inserting; a number sent as text, such as "1", reads as 0.
int IntMember(const Json::Value& root, const char* key) {
    const Json::Value& v = root[key];
    return v.isInt() ? v.asInt() : 0;
}

std::string TextMember(const Json::Value& root, const char* key) {
    const Json::Value& v = root[key];
    return v.isString() ? v.asString() : std::string();
}

}  // namespace

int SplitString(const std::string& text, std::vector<std::string>& out, const std::string& delimiter) {
    out.clear();
    if (delimiter.empty()) return 0;
    const char d = delimiter[0];
    std::size_t start = 0;
    for (std::size_t at = text.find(d); at != std::string::npos; at = text.find(d, start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
    return static_cast<int>(out.size());
}

std::string MessagePushUrl() {
    // The base address must end with a slash, since the path is appended directly. domestic is 0
    // in the international edition.
    return g_strServiceBaseUrl + "yelk_scanner/v1/v_q.do?os=" + UrlEncode(CPublicData::GetOsName()) +
           "&sv=" + UrlEncode(g_strSoftVersion) + "&fv=1.0&sn=" + UrlEncode(g_strDeviceSN) +
           "&lang=" + UrlEncode(g_strLanguage) + "&domestic=" + (g_bInternationalEdition ? "0" : "1");
}

bool ParseMessagePushReply(const std::string& body, MessagePushInfo& info) {
    info = MessagePushInfo{};
    Json::Value root;
    // Valid JSON such as [1] is refused too, because the members below are read by name.
    if (!ParseJsonText(body, root) || !root.isObject()) return false;
    info.msg_code = IntMember(root, "msg_code");
    info.news_id = IntMember(root, "news_id");
    info.msg = TextMember(root, "msg");
    info.href_link = TextMember(root, "href_link");
    info.href_text = TextMember(root, "href_text");
    info.force = IntMember(root, "force");
    info.online = IntMember(root, "online");
    info.sv = TextMember(root, "sv");
    info.fv = TextMember(root, "fv");
    info.img_url = TextMember(root, "img_url");
    info.update_url = TextMember(root, "update_url");
    info.fw_update_url = TextMember(root, "fw_update_url");
    return true;
}

const char* DismissalKey(int kind) {
    if (kind == kNoticeSoftware) return "MessagePushWindow_SV_State";
    if (kind == kNoticeFirmware) return "MessagePushWindow_FV_State";
    // Every other kind lands here, so IsNoticeDue sorts out unknown kinds before it uses the key.
    return "MessagePushWindow_MG_State";
}

std::string DismissalItem(const MessagePushInfo& info) {
    // Software notices are recorded by version: after 1.2 was dismissed, 1.3 is still due.
    if (info.msg_code == kNoticeSoftware) return info.sv;
    if (info.msg_code == kNoticeFirmware) return info.fv;
    return std::to_string(info.news_id);
}

bool IsNoticeDue(const MessagePushInfo& info) {
    if (info.msg_code != kNoticeSoftware && info.msg_code != kNoticeFirmware && info.msg_code != kNoticeNews)
        return false;
    std::vector<std::string> items;
    // An unset list splits into one empty piece and a recorded one starts with "&", so a notice
    // whose item is empty counts as dismissed.
    SplitString(g_ConctrlIni.ReadIniString(kSection, DismissalKey(info.msg_code), ""), items, "&");
    const std::string item = DismissalItem(info);
    for (const std::string& dismissed : items)
        if (dismissed == item) return false;
    return true;
}

void RecordDismissal(const MessagePushInfo& info) {
    const char* key = DismissalKey(info.msg_code);
    // Dismissing 1.2 and then 1.3 stores "&1.2&1.3". Repeated items do no harm, because
    // IsNoticeDue only looks for a match.
    g_ConctrlIni.WriteIniString(kSection, key,
                                g_ConctrlIni.ReadIniString(kSection, key, "") + "&" + DismissalItem(info));
}

bool FetchNoticePicture(const std::string& url, const std::string& path) {
    std::error_code ec;
    // Removes the picture of an earlier notice, which RunMessagePushCheck stores under the same
    // name, so that a failed download cannot leave it to be taken for this one.
    std::filesystem::remove(path, ec);
    yp::base::HttpExchange request;
    request.url = url;
    request.limits.maxBodyBytes = kMaxPictureBytes;
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply) || !reply.Ok() || reply.body.empty()) return false;
    const std::vector<unsigned char> bytes(reply.body.begin(), reply.body.end());
    // imdecode gives an empty Mat for bytes it cannot read as an image.
    const cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_COLOR);
    if (picture.empty()) return false;
    try {
        return cv::imwrite(path, picture);
    } catch (const cv::Exception&) {
        std::filesystem::remove(path, ec);
        return false;
    }
}

int RunMessagePushCheck(HWND target, long long showWithinMs) {
    const auto start = std::chrono::steady_clock::now();
    const std::string url = MessagePushUrl();
    g_LogWriter.Info("[%s--%d]PostUrl:%s", "MainWindow::CheckMessagePushWindow", __LINE__,
                     yp::base::RedactForLog(url).c_str());
    yp::base::HttpExchange request;
    request.url = url;
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply) || reply.curlCode != 0) {
        g_LogWriter.Error("[%s--%d]Network Error:Send Http Error,code = %d", "MainWindow::CheckMessagePushWindow",
                          __LINE__, reply.curlCode);
        return 1;
    }
    if (reply.status != 200) {
        g_LogWriter.Error("[%s--%d]Network Error:Send Http Request Failed", "MainWindow::CheckMessagePushWindow",
                          __LINE__);
        return 0;
    }
    // Held by unique_ptr until PostMessage accepts it: after that the receiver deletes it, while
    // an early return or a failed post frees it here.
    auto info = std::make_unique<MessagePushInfo>();
    if (!ParseMessagePushReply(reply.body, *info) || info->msg_code == 0 || !IsNoticeDue(*info)) return 0;
    // Posted before the time check, so a late answer still lights the dot.
    if (info->msg_code == kNoticeSoftware || info->msg_code == kNoticeFirmware)
        ::PostMessage(target, WM_SHOW_SETTINGS_RED_DOT, 0, 0);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Only the time up to the parsed answer is counted; the picture is fetched afterwards. With a
    // limit of 180000 ms, an answer at 180000 is already too late.
    if (elapsed >= showWithinMs) return 0;
    if (!info->img_url.empty()) {
        const std::string picture = WorkingFolders.m_strTempDir + "m_img_url_.png";
        if (FetchNoticePicture(info->img_url, picture)) info->picturePath = picture;
    }
    // The window is made on the user-interface thread, which owns the record.
    if (::PostMessage(target, WM_SHOW_MESSAGE_PUSH, 0, reinterpret_cast<LPARAM>(info.get()))) info.release();
    return 0;
}
