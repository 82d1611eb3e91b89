/*
 * Gives tests a TLS server with a throwaway self-signed certificate. Start creates the key and
 * certificate, picks a free port, launches openssl s_server on it and returns once a connection
 * succeeds. The destructor ends the server process, so the object must live as long as the test
 * needs the server.
 */
#pragma once
// openssl s_server on 127.0.0.1 with a certificate made for the test, for
// the tests of the server check.
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace yp::testing {

// openssl s_server on 127.0.0.1 with a certificate made for the test.
struct TlsServer {
    std::filesystem::path dir = yp::testing::MakeTempDir("tls");
    HANDLE process = nullptr;
    int port = 0;
    bool Start() {
        const std::string openssl = "/usr/bin/openssl";
        if (!std::filesystem::exists(openssl)) return false;
        // "-nodes" leaves the key without a passphrase, so the server can load it without asking.
        // The subjectAltName entry is needed because clients that connect to an IP address match
        // it against that entry.
        HANDLE req = StartProcess(openssl,
                                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1", "-keyout", (dir / "k.pem").string(), "-out",
                                   (dir / "c.pem").string(), "-days", "1"},
                                  true);
        if (!req) return false;
        // The server reads both files at its start, so the request has to finish first; the wait
        // is capped at 20 s.
        WaitForSingleObject(req, 20000);
        CloseHandle(req);
        {
            // The probe lives only in this block: its end releases the port before s_server binds
            // to it.
            TestHttpServer probe([](const HttpRequest&) { return HttpResponse{}; });  // a free port
            port = probe.Port();
        }
        process = StartProcess(openssl,
                               {"s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                                (dir / "c.pem").string(), "-key", (dir / "k.pem").string(), "-www", "-quiet"},
                               true);
        if (!process) return false;
        for (int i = 0; i < 100; ++i) {  // until it listens, at most 5 s
            // Each try takes a new socket, since one whose connect failed is not reliably
            // reusable.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
            ::close(fd);
            if (up) return true;
            Sleep(50);
        }
        // The process may still be running here; its handle is kept, so the destructor ends it.
        return false;
    }
    ~TlsServer() {
        if (process) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
};

}  // namespace yp::testing
