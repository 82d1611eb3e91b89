/*
 * Downloads a photo and puts it in place only after a chain of checks. The URL is normalised, the
 * body is fetched under a size and a time limit, decoded as a trial and then written to the
 * target. A refusal at one of the earlier steps returns before the target is touched.
 */
#include "main_window/UserPhoto.h"

#include "core/LogWriter.h"
#include "platform/base/FileReplace.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"
#include "platform/dui/UIlib.h"

bool FetchUserPhoto(const std::string& url, const std::string& target) {
    std::string normalized;
    if (!yp::base::NormalizeServiceUrl(url, normalized)) {
        LOG_ERROR("Refused Photo Url = %s", yp::base::RedactForLog(url).c_str());
        return false;
    }
    yp::base::HttpExchange request;
    request.url = normalized;
    request.limits.maxBodyBytes = kMaxUserPhotoBytes;
    request.limits.totalTimeoutMs = 20000;
    yp::base::HttpReply reply;
    // A reply over the size limit is refused even when its status is fine.
    if (!yp::base::PerformHttpExchange(request, reply) || !reply.Ok() || reply.tooLarge) {
        LOG_ERROR("Download Photo Failed---res = %d, res_code = %d, tooLarge = %d", reply.curlCode,
                  static_cast<int>(reply.status), reply.tooLarge ? 1 : 0);
        return false;
    }
    // The picture must decode before it replaces the old one.
    TImageInfo* image = CRenderEngine::LoadImageFromMemory(reply.body.data(), reply.body.size());
    if (!image) {
        LOG_ERROR("Photo Is Not A Picture---Url = %s, Size = %d", yp::base::RedactForLog(normalized).c_str(),
                  static_cast<int>(reply.body.size()));
        return false;
    }
    // The decoded image served only as a test, so it is freed at once; the downloaded bytes
    // themselves are what gets written.
    CRenderEngine::FreeImage(image);
    if (!yp::base::WriteFileAtomically(target, reply.body)) {
        LOG_ERROR("Write Photo Failed---FileName = %s", target.c_str());
        return false;
    }
    return true;
}
