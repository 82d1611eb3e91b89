#include "platform/camera_sdk/LibVUT.h"

#include <curl/curl.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Upload {
    std::string file, url, option, name;
    VUT_HTTP_CALLBACK callback = nullptr;
    void* context = nullptr;
    std::atomic<bool> abort{false};
    std::thread worker;
};

std::once_flag g_curlInit;

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() < 64 * 1024) body->append(data, n < 64 * 1024 ? n : 64 * 1024);
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Upload*>(user)->abort.load() ? 1 : 0;
}

void Run(Upload* up) {
    int error = VUT_OK;
    std::string message;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(up->file, ec)) {
        error = VUT_ERR_HTTP_FILE;
        message = "cannot read " + up->file;
    } else if (CURL* curl = curl_easy_init()) {
        curl_mime* form = curl_mime_init(curl);
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, up->name.empty() ? "file" : up->name.c_str());
        curl_mime_filedata(part, up->file.c_str());
        // extra fields "key=value&key=value"
        std::size_t at = 0;
        while (at < up->option.size()) {
            std::size_t end = up->option.find('&', at);
            if (end == std::string::npos) end = up->option.size();
            const std::string pair = up->option.substr(at, end - at);
            const std::size_t eq = pair.find('=');
            if (eq != std::string::npos && eq > 0) {
                curl_mimepart* field = curl_mime_addpart(form);
                curl_mime_name(field, pair.substr(0, eq).c_str());
                curl_mime_data(field, pair.c_str() + eq + 1, CURL_ZERO_TERMINATED);
            }
            at = end + 1;
        }
        std::string body;
        char errorText[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl, CURLOPT_URL, up->url.c_str());
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, up);
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK) {
            error = VUT_ERR_HTTP_CONNECT;
            message = errorText[0] ? errorText : curl_easy_strerror(rc);
        } else if (status >= 400) {
            error = VUT_ERR_HTTP_STATUS;
            message = "HTTP status " + std::to_string(status);
        } else {
            message = body;
        }
        curl_mime_free(form);
        curl_easy_cleanup(curl);
    } else {
        error = VUT_ERR_MEMORY;
        message = "out of memory";
    }
    if (up->callback) up->callback(0, error, message.c_str(), up->context);
}

}  // namespace

void* VUT_Http_Create(const char* file, const char* url, int, const char* option, const char* name,
                      VUT_HTTP_CALLBACK callback, void* context) {
    if (!file || !url || !*url) return nullptr;
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    up->abort = true;
    if (up->worker.joinable()) up->worker.join();
    delete up;
}
