/*
 * Posts the purchase channel and e-mail address to the scanner service and records the outcome.
 * UpdateTrainningEMail builds the address from the global settings, logs a masked copy, sends the
 * request and turns the reply into a state of 1 or 0, which it then writes to the ini file. The
 * state lives in a global shared between threads, so it is reached through the two atomic
 * accessors at the end.
 */
#include "online/SurveyPost.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "online/FormulaNetRequest.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"

#include <atomic>

namespace {

constexpr long kSurveyTimeoutMs = 3000;

}  // namespace

std::string PurchaseChannelText(int channel) {
    switch (channel) {
        case 1:
            return "Marketplace";
        case 2:
            return "Crowdfunding";
        case 3:
            return "Yelk Online Store";
        case 4:
            return "Others";
        default:
            return "";
    }
}

std::string SurveyPostUrl(int part) {
    // Read once, so the online flag and the channel text in one address cannot disagree.
    const int channel = g_nPurchaseChannel;
    const bool online = channel >= 1 && channel <= 4;
    return g_strServiceBaseUrl + "yelk_scanner/v1/save_type.do?os=" + UrlEncode(CPublicData::GetOsName()) +
           "&version=" + UrlEncode(g_strSoftVersion) + "&sn=" + UrlEncode(g_strDeviceSN) +
           "&online=" + (online ? "1" : "0") + "&email=" + UrlEncode(g_strTrainningEMail) +
           "&part=" + std::to_string(part) + "&channel=" + UrlEncode(PurchaseChannelText(channel));
}

bool UpdateTrainningEMail(int part) {
    const std::string url = SurveyPostUrl(part);
    // The log masks the address, which it finds by its at sign.
    std::string logged = url;
    // The at sign was encoded as "%40", which the masking would not recognise. Only the copy is
    // changed back; the request keeps the encoded form.
    for (std::size_t at = logged.find("%40"); at != std::string::npos; at = logged.find("%40", at + 1))
        logged.replace(at, 3, "@");
    g_LogWriter.Info("[%s--%d]PostUrl:%s", "UpdateTrainningEMail", __LINE__, yp::base::RedactForLog(logged).c_str());

    yp::base::HttpExchange request;
    request.url = url;
    request.method = yp::base::HttpMethod::kPost;
    request.limits.connectTimeoutMs = kSurveyTimeoutMs;
    // Gives 3 s to connect and 9 s for the whole exchange; the low-speed limit is 3 s.
    request.limits.totalTimeoutMs = 3 * kSurveyTimeoutMs;
    request.limits.lowSpeedSeconds = kSurveyTimeoutMs / 1000;
    yp::base::HttpReply reply;
    // Without an HTTP status nothing is known about the answer, so both the state and the ini file
    // stay as they were.
    if (!yp::base::PerformHttpExchange(request, reply) || reply.curlCode != 0 || reply.status == 0) return false;

    bool accepted = false;
    if (reply.status == 200) {
        Json::Value root;
        if (ParseJsonText(reply.body, root)) {
            // The object test must come first, since looking up a name in a JSON array is an
            // error. A missing code or one of another type, such as the text "1000", becomes -1
            // and counts as refused.
            const int value = root.isObject() && root["code"].isInt() ? root["code"].asInt() : -1;
            if (value == 1000) {
                SetSurveyAnswerState(1);
                accepted = true;
            } else {
                SetSurveyAnswerState(0);
                g_LogWriter.Error("[%s--%d]Network Error:return code%d", "UpdateTrainningEMail", __LINE__, value);
            }
        }
    } else {
        SetSurveyAnswerState(0);
        g_LogWriter.Error("[%s--%d]Network Error:Send Http Request Failed", "UpdateTrainningEMail", __LINE__);
    }
    // Also reached when the body was not JSON; the unchanged state is then written.
    g_ConctrlIni.WriteIniInt("SettingInfo", "UpdateTrainning", SurveyAnswerState());
    return accepted;
}

// Other code that reads or writes the global while a post may be running has to use these
// accessors too, because atomic_ref protects only accesses made through it.
int SurveyAnswerState() { return std::atomic_ref<int>(g_nUpdateTrainning).load(); }

void SetSurveyAnswerState(int state) { std::atomic_ref<int>(g_nUpdateTrainning).store(state); }
