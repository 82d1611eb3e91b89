/*
 * Uploads a file as a multipart form on a thread of its own and reports the outcome through a
 * callback. VUT_Http_Create copies the strings into an Upload and starts Run, which builds the
 * form, performs the exchange and calls back once. VUT_Http_Delete must follow for each handle,
 * finished or not: it stops the transfer, waits for the thread and frees the Upload.
 */
#include "platform/base/HttpTransport.h"
#include "platform/camera_sdk/LibVUT.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A reply is a short text; an upload may take long on a slow line, but no
// longer than the base library's bound for big transfers.
constexpr std::size_t kReplyCap = 64 * 1024;
constexpr long kConnectTimeoutMs = 15000;

// The strings, callback and context are set before the worker starts and not changed afterwards;
// abort is the one field both threads use while it runs.
struct Upload {
    std::string file, url, option, name;
    VUT_HTTP_CALLBACK callback = nullptr;
    void* context = nullptr;
    std::atomic<bool> abort{false};
    std::thread worker;
};

// Extra fields "key=value&key=value".
void AddOptionFields(const std::string& option, std::vector<yp::base::HttpFormField>& form) {
    std::size_t at = 0;
    while (at < option.size()) {
        std::size_t end = option.find('&', at);
        if (end == std::string::npos) end = option.size();
        const std::string pair = option.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        // Splits at the first '=', so "a=b=c" gives the value "b=c". Pairs without '=' or with an
        // empty key are dropped.
        if (eq != std::string::npos && eq > 0) form.push_back({pair.substr(0, eq), pair.substr(eq + 1), ""});
        at = end + 1;
    }
}

void Run(Upload* up) {
    int error = VUT_OK;
    std::string message;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(up->file, ec)) {
        error = VUT_ERR_HTTP_FILE;
        message = "cannot read " + up->file;
    } else {
        yp::base::HttpExchange request;
        request.url = up->url;
        request.method = yp::base::HttpMethod::kPost;
        request.form.push_back({up->name.empty() ? "file" : up->name, "", up->file});
        AddOptionFields(up->option, request.form);
        request.limits.connectTimeoutMs = kConnectTimeoutMs;
        request.limits.totalTimeoutMs = yp::base::kLongTransferMs;
        request.limits.maxBodyBytes = kReplyCap;
        request.keepGoing = [up] { return !up->abort.load(); };
        yp::base::HttpReply reply;
        // Status 0 means no reply came at all. A failed exchange that did get a status goes on to
        // the tests below, so a 500 is reported as a status error and a broken-off 200 as a
        // connection error.
        if (!yp::base::PerformHttpExchange(request, reply) && reply.status == 0) {
            error = VUT_ERR_HTTP_CONNECT;
            message = reply.error;
        } else if (reply.status < 200 || reply.status > 299) {
            error = VUT_ERR_HTTP_STATUS;
            message = "HTTP status " + std::to_string(reply.status);
        } else if (reply.curlCode != 0) {
            error = VUT_ERR_HTTP_CONNECT;
            message = reply.tooLarge ? "reply too large" : reply.error;
        } else {
            message = reply.body;
        }
    }
    // Runs on the worker thread, also after an abort. The message is valid only during the call,
    // and the handle must not be deleted from here, since deleting joins this very thread.
    if (up->callback) up->callback(0, error, message.c_str(), up->context);
}

}  // namespace

// Null means that no upload was started and no callback will come. The context must stay valid
// until VUT_Http_Delete returns.
void* VUT_Http_Create(const char* file, const char* url, int, const char* option, const char* name,
                      VUT_HTTP_CALLBACK callback, void* context) {
    if (!file || !url || !*url) return nullptr;
    auto* up = new (std::nothrow) Upload;
    if (!up) return nullptr;
    up->file = file;
    up->url = url;
    up->option = option ? option : "";
    up->name = name ? name : "";
    up->callback = callback;
    up->context = context;
    try {
        up->worker = std::thread(Run, up);
    } catch (...) {
        delete up;
        return nullptr;
    }
    return up;
}

void VUT_Http_Delete(void* handle) {
    auto* up = static_cast<Upload*>(handle);
    if (!up) return;
    // Set before the join, so that keepGoing can end the transfer; otherwise the join could last
    // as long as the transfer's time limit.
    up->abort = true;
    if (up->worker.joinable()) up->worker.join();
    delete up;
}
