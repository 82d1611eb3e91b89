/*
 * Uploads a local file in two stages: a POST to the token service yields three temporary
 * credentials, and these sign one put to the storage endpoint. UploadFileToCloud runs both stages
 * under a lock and brackets the put with OssIoInitialize and OssIoDeinitialize. ParseStsTokenReply
 * is split from the transfer and checks the reply from the outside in, so the first layer that
 * fails decides the result code. Results are plain integers, with 0 for success.
 */
#include "online/CloudUpload.h"

#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ServiceRequest.h"
#include "online/JsonText.h"
#include "online/OnlineGlobals.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"
#include "platform/cloud_storage/CloudStorage.h"

#include <cstring>
#include <mutex>

namespace {

// What the log says of a credential reply: its size only, never its text.
std::string Withheld(const std::string& reply) { return "(" + std::to_string(reply.size()) + " bytes withheld)"; }

// Reads one string member of body into out; false (with its log line) when
// it is missing or not a string.
bool TakeCredential(const Json::Value& body, const char* name, std::string& out, const std::string& reply) {
    const Json::Value* value = body.find(name, name + std::strlen(name));
    if (!value || !value->isString()) {
        g_LogWriter.Error("[%s--%d]Get [%s] From body Failed, response = %s", "get_sts_token4oss_putfile", __LINE__,
                          name, Withheld(reply).c_str());
        return false;
    }
    out = value->asString();
    return true;
}

}  // namespace

int ParseStsTokenReply(const std::string& reply, std::string& accessKeyId, std::string& accessKeySecret,
                       std::string& securityToken) {
    const char* fn = "get_sts_token4oss_putfile";
    Json::Value root;
    std::string errors;
    if (!ParseJsonText(reply, root, &errors)) {
        g_LogWriter.Error("[%s--%d]Json Parse Failed, JsonPacket = %s", fn, __LINE__, Withheld(reply).c_str());
        return 8;
    }
    int code = 0;
    if (root.isObject()) {
        const Json::Value& value = root["code"];
        // Only a JSON integer that fits an int counts. The string "1000", a real 1000.0 or an
        // absent member leaves code at 0, which the next check turns into result 11.
        if ((value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt()) code = value.asInt();
    }
    if (code != 1000) {
        g_LogWriter.Error("[%s--%d]LogicCode of PostUrl Not Vaild, LogicCode = %d", fn, __LINE__, code);
        return 11;
    }
    // Indexing by name is valid here: code can be 1000 only if root was an object.
    const Json::Value& body = root["body"];
    if (!body.isObject()) {
        g_LogWriter.Error("[%s--%d]Get body Failed, response = %s", fn, __LINE__, Withheld(reply).c_str());
        return 9;
    }
    const Json::Value& status = body["status"];
    if (!status.isString()) {
        g_LogWriter.Error("[%s--%d]Get [status] From body Failed, response = %s", fn, __LINE__,
                          Withheld(reply).c_str());
        return 9;
    }
    // The status is compared as text, so a numeric 200 has already ended in 9 above, while the
    // string "403" gives 10 here.
    if (status.asString() != "200") {
        g_LogWriter.Error("[%s--%d]Aliyun Oss Auth Failed, status = %s", fn, __LINE__,
                          yp::base::RedactForLog(status.asString()).c_str());
        return 10;
    }
    // The later calls stand to the left of && so that they run even after an earlier one failed.
    // With SecurityToken absent the id and secret are still filled, the log names the absent
    // member, and the result is 9.
    bool ok = TakeCredential(body, "AccessKeyId", accessKeyId, reply);
    ok = TakeCredential(body, "AccessKeySecret", accessKeySecret, reply) && ok;
    ok = TakeCredential(body, "SecurityToken", securityToken, reply) && ok;
    return ok ? 0 : 9;
}

int get_sts_token4oss_putfile(std::string url, std::string& accessKeyId, std::string& accessKeySecret,
                              std::string& securityToken) {
    yp::base::HttpExchange request;
    request.url = url;
    request.method = yp::base::HttpMethod::kPost;
    request.body = "clientId=" + UrlEncode(g_strClientId);
    request.headers = {"Content-Type:application/x-www-form-urlencoded"};
    LOG_INFO("Post URL And Field:%s", url.c_str());
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply)) {
        if (reply.curlCode == 2 /* CURLE_FAILED_INIT */) {
            LOG_ERROR("curl initial failed");
            return 5;
        }
        LOG_ERROR("curl_easy_perform Failed, retCode = %d", reply.curlCode);
        return 6;
    }
    // The exchange completed but the service answered with a status outside the accepted ones; a
    // 204 ends here with 7 even though curlCode is 0.
    if (!reply.Ok()) {
        LOG_ERROR("curl_easy_getinfo Failed, retCode = %d, HttpCode = %d", reply.curlCode,
                  static_cast<int>(reply.status));
        return 7;
    }
    return ParseStsTokenReply(reply.body, accessKeyId, accessKeySecret, securityToken);
}

int put_object_from_file_by_sts(std::string objectKey, std::string localPath, const char* accessKeyId,
                                const char* accessKeySecret, const char* securityToken) {
    OssPutRequest request;
    request.endpoint = g_strStorageEndpoint;
    request.bucket = kStorageBucket;
    request.objectKey = objectKey;
    request.filePath = localPath;
    request.speedLimit = 50;
    request.speedTime = 5;
    request.connectTimeout = 5;
    OssPutResult result = OssPutObjectFromFile(request, {accessKeyId, accessKeySecret, securityToken});
    if (result.Ok()) return 0;
    LOG_ERROR("put object from file failed, code:%d, error_code:%s, error_msg:%s, request_id:%s",
              static_cast<int>(result.status), result.errorCode.c_str(), result.errorMessage.c_str(),
              result.requestId.c_str());
    return 13;
}

int UploadFileToCloud(std::string objectKey, std::string localPath) {
    // One upload at a time; the credentials live only as long as it does.
    static std::mutex oneAtATime;
    // Held until return, so one upload's OssIoDeinitialize cannot run between another's initialise
    // and put.
    std::lock_guard<std::mutex> lock(oneAtATime);
    std::string id, secret, token;
    // The path is appended directly, so the base URL must end in a slash. Results 5 to 11 all
    // become 14 here; the log keeps the detail.
    if (get_sts_token4oss_putfile(g_strServiceBaseUrl + "yelk_scanner/v1/oss/token.do", id, secret, token) != 0)
        return 14;
    if (!OssIoInitialize()) return 12;
    int result = put_object_from_file_by_sts(objectKey, localPath, id.c_str(), secret.c_str(), token.c_str());
    OssIoDeinitialize();
    // The put reads secret and token through c_str(), so they are overwritten only after it.
    // Assigning the same length writes zeros over the existing characters.
    secret.assign(secret.size(), '\0');
    token.assign(token.size(), '\0');
    return result;
}
