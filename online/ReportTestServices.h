/*
 * Runs both services for as long as a Services object lives and points the program's global
 * addresses at them, so the code under test reaches them by its usual way. A test steers the
 * replies through the atomic members, even while the server runs, and reads the received forms
 * afterwards.
 */
#pragma once
// The problem-report tests' services on 127.0.0.1: the scanner service (storage
// credentials and the report form) and the object storage.
#include "core/Globals.h"
#include "online/OnlineGlobals.h"
#include "platform/cloud_storage/testing/FakeObjectStorage.h"
#include "testing/TestHttpServer.h"

#include <atomic>
#include <string>

namespace report_test {

inline constexpr const char* kGoodToken =
    R"({"code":1000,"body":{"status":"200","AccessKeyId":"STS.K1","AccessKeySecret":"SECRET-xyz","SecurityToken":"TOKEN-abc"}})";
// Differs from kGoodToken in the secret only, which then does not match the one given to the
// storage below.
inline constexpr const char* kWrongToken =
    R"({"code":1000,"body":{"status":"200","AccessKeyId":"STS.K1","AccessKeySecret":"EXPIRED","SecurityToken":"TOKEN-abc"}})";

struct Services {
    Services() {
        g_strClientId = "0A1B2C3D-0000-4000-8000-00000000ABCD";
        g_strServiceBaseUrl = BaseUrl();
        g_strStorageEndpoint = storage.Endpoint();
    }
    std::string BaseUrl() const { return service.BaseUrl() + "/"; }
    // Form posts received.
    std::vector<yp::testing::HttpRequest> Forms() const {
        std::vector<yp::testing::HttpRequest> forms;
        for (const auto& r : service.Requests())
            if (r.path == "/yelk_scanner/v1/uploadFailureFiles.do") forms.push_back(r);
        return forms;
    }

    std::atomic<int> tokenFailures{0};  // the first ones give credentials the storage refuses
    std::atomic<int> formStatus{200};
    std::atomic<int> formDelayMs{0};
    yp::testing::FakeObjectStorage storage{"tramby-resource", "STS.K1", "SECRET-xyz", "TOKEN-abc"};
    // Declared last, so the members its handler reads exist before the server starts and outlive
    // it.
    yp::testing::TestHttpServer service{[this](const yp::testing::HttpRequest& r) {
        yp::testing::HttpResponse res;
        if (r.path == "/yelk_scanner/v1/oss/token.do") {
            // fetch_sub returns the value before the subtraction: 2 gives two wrong tokens, then
            // good ones, also once the counter is negative.
            res.body = tokenFailures.fetch_sub(1) > 0 ? kWrongToken : kGoodToken;
        } else {
            res.status = formStatus;
            res.delayMs = formDelayMs;
            res.reason = formStatus == 200 ? "OK" : formStatus == 201 ? "Created" : "Failed";
            // The body stays the same for a failing formStatus, so the HTTP status alone tells of
            // the failure.
            res.body = R"({"code":1000})";
        }
        return res;
    }};
};

}  // namespace report_test
