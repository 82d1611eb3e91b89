/*
 * Talks to an image-processing server over a named pipe, and starts and stops that server's
 * program. An operation is packed into a fixed-size request record and goes through
 * RequestAndAnswer to ImageProcessTransaction, which opens the pipe, writes one message, reads the
 * reply and closes the pipe again; the reply is then reduced to a single int. No connection is
 * kept between calls, so the log function and its lock are the shared state here. Starting a
 * server is judged by its pipe, stopping it by its named mutex, because the mutex is released
 * last.
 */
#include "image_server/ImageProcessClient.h"

#include "platform/win/WinFiles.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinPipe.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr DWORD kBusyWaitMs = 2000;
constexpr int kOpenAttempts = 5;
constexpr DWORD kRetryPauseMs = 100;
constexpr DWORD kPollMs = 10;
constexpr std::size_t kReplyRoom = 512;
// RequestAndAnswer copies a full ImageProcessReplyCut out of a buffer of this size, so a smaller
// buffer would be read past its end.
static_assert(kReplyRoom >= sizeof(ImageProcessReplyCut));
// A program that ends without serving (another server held the mutex) is
// started again while the deadline allows, at most this often.
constexpr int kStartAttempts = 3;
// The longest operation on a large capture finishes well within this.
constexpr DWORD kReplyTimeoutMs = 120000;

// Guards g_log and stays held while the log function runs. That function must therefore not call
// SetImageProcessClientLog or a request that logs, since this mutex cannot be locked twice by one
// thread.
std::mutex g_logLock;
ImageProcessClientLog g_log;

void ClientLog(bool enabled, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats before taking the lock, so threads wait for one another only during the output itself. A
// line longer than 511 characters is cut off.
void ClientLog(bool enabled, const char* format, ...) {
    if (!enabled) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_log) g_log(line);
}

// Tells two kinds of failure apart. A busy pipe means that a server exists, so it is waited for
// and not counted; other errors count towards kOpenAttempts. With no pipe at all, five attempts
// with a pause after each take about 500 ms before the caller gets INVALID_HANDLE_VALUE.
HANDLE OpenPipe(const std::string& name, bool log) {
    int failures = 0;
    for (;;) {
        HANDLE pipe = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) return pipe;
        const DWORD err = GetLastError();
        if (err == ERROR_PIPE_BUSY) {
            if (!WaitNamedPipe(name, kBusyWaitMs)) {
                ClientLog(log, "[Line--%d]Could not open pipe: 2 second wait timed out.", __LINE__);
                return INVALID_HANDLE_VALUE;
            }
            // A free instance can be taken by another client between the wait and the next open,
            // so the open is simply tried again.
            continue;
        }
        ClientLog(log, "[Line--%d]Could not open pipe. GLE = %d", __LINE__, static_cast<int>(err));
        Sleep(kRetryPauseMs);
        if (++failures >= kOpenAttempts) return INVALID_HANDLE_VALUE;
    }
}

// Sends a prepared request; answers the server's value or one of the client codes.
int RequestAndAnswer(const void* request, std::size_t length, int pipeNumber, PageCutResult* result) {
    // Room for the longest reply; a longer message is read through and ends up as a bad one.
    std::array<std::uint8_t, kReplyRoom> reply{};
    // The transaction does not report how many bytes arrived. The zeroed buffer makes up for that:
    // whatever a short reply does not fill reads as zero.
    if (!ImageProcessTransaction(request, length, reply.data(), reply.size(), pipeNumber)) {
        ClientLog(true, "[Line--%d]SendAndResponse Failed!", __LINE__);
        return PIPE_RET_COMM_FAILED;
    }
    // Both reply sizes are read as the larger record. After a 276-byte reply the result part is
    // zeros, and copying avoids reading the record from a byte buffer that may not be aligned for
    // it.
    ImageProcessReplyCut answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    if (std::memcmp(answer.base.szHeader, MSG_HEADER_RESPONSE, 4) != 0) {
        ClientLog(true, "[Line--%d]Error header!", __LINE__);
        return PIPE_RET_COMM_FAILED;
    }
    if (answer.base.nCode != PIPE_RET_OK) {
        // The server made no call, or failed around it: never a success.
        ClientLog(true, "[Line--%d]Server answered code 0x%x", __LINE__, static_cast<unsigned>(answer.base.nCode));
        return answer.base.nCode;
    }
    // The result is handed over whenever the code is PIPE_RET_OK, even if the operation's own
    // value reports a failure. On the earlier returns the caller's record stays untouched.
    if (result) *result = answer.result;
    return answer.base.nValue;
}

// Stops at the first path that does not fit and leaves the later fields unset, so a request must
// not be sent after false.
bool SetCommonPaths(ImageProcessRequest& r, const std::string& src, const std::string& work, const std::string& out) {
    return SetPathField(r.szSrcFile, kPathChars, src) && SetPathField(r.szDstFile, kPathChars, work) &&
           SetPathField(r.szOutName, kOutNameChars, out);
}

// Shared by the operations that fit the common record. A null rect leaves rcCut as
// InitImageProcessRequest set it, and a null result drops the cut data. A path that is too long is
// answered here, without opening the pipe.
int RequestSimple(ImageProcessOp op, const std::string& src, const std::string& work, const std::string& out,
                  const PG_Rect* rect, const ImageProcessParam& param, PageCutResult* result, int pipeNumber) {
    ImageProcessRequest request;
    InitImageProcessRequest(request);
    request.nOp = op;
    if (!SetCommonPaths(request, src, work, out)) {
        ClientLog(true, "[Line--%d]Path too long for the request: %s", __LINE__, src.c_str());
        return PIPE_RET_PATH_TOO_LONG;
    }
    if (rect) request.rcCut = *rect;
    request.param = param;
    return RequestAndAnswer(&request, sizeof request, pipeNumber, result);
}

}  // namespace

// Replaces the function under the same lock that ClientLog holds while calling it, so once this
// returns the old function is no longer running. An empty function turns logging off.
void SetImageProcessClientLog(ImageProcessClientLog log) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log = std::move(log);
}

bool ImageProcessTransaction(const void* request, std::size_t requestLength, void* reply, std::size_t replyCapacity,
                             int pipeNumber, bool logFailures) {
    const std::string name = ImageProcessPipeName(pipeNumber);
    if (!request || !reply || name.empty()) return false;
    HANDLE pipe = OpenPipe(name, logFailures);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    // Reading by message makes one read end where the reply ends, and lets a reply that is too
    // long show up as ERROR_MORE_DATA.
    DWORD mode = PIPE_READMODE_MESSAGE;
    DWORD done = 0;
    // The steps form one chain so that each failure falls through to the single CloseHandle below.
    // The timeouts are set in the same condition as the write, after the read mode and before any
    // data moves; the comma drops their result and lets WriteFile decide.
    if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
        ClientLog(logFailures, "[Line--%d]SetNamedPipeHandleState failed. GLE = %d", __LINE__,
                  static_cast<int>(GetLastError()));
    } else if (SetPipeTimeouts(pipe, kReplyTimeoutMs, kReplyTimeoutMs),
               !WriteFile(pipe, request, static_cast<DWORD>(requestLength), &done)) {
        ClientLog(logFailures, "[Line--%d]WriteFile to pipe failed. GLE = %d", __LINE__,
                  static_cast<int>(GetLastError()));
    } else {
        // Reads on until the message is used up. Each read starts at the front of the buffer
        // again: a 600-byte message read into 512 bytes leaves its last 88 bytes at the start,
        // where the caller expects the header.
        for (;;) {
            if (ReadFile(pipe, reply, static_cast<DWORD>(replyCapacity), &done)) {
                ok = true;
                break;
            }
            if (GetLastError() != ERROR_MORE_DATA) {
                ClientLog(logFailures, "[Line--%d]ReadFile from pipe failed. GLE = %d", __LINE__,
                          static_cast<int>(GetLastError()));
                break;
            }
        }
    }
    CloseHandle(pipe);
    return ok;
}

int RequestCutSinglePage(const std::string& src, const std::string& work, const std::string& out,
                         const ImageProcessParam& param, PageCutResult* result, int pipeNumber) {
    return RequestSimple(OP_CutSinglePage, src, work, out, nullptr, param, result, pipeNumber);
}

int RequestCutImageByRect(const std::string& src, const std::string& work, const std::string& out, const PG_Rect& rect,
                          const ImageProcessParam& param, int pipeNumber) {
    return RequestSimple(OP_CutImageByRect, src, work, out, &rect, param, nullptr, pipeNumber);
}

int RequestUnfoldByEdge(const std::string& src, const std::string& work, const std::string& out,
                        const ImageProcessParam& param, int pipeNumber) {
    return RequestSimple(OP_UnfoldByEdge, src, work, out, nullptr, param, nullptr, pipeNumber);
}

// Carries no paths and only preset parameters. The dispatcher answers this operation with value 0
// and makes no algorithm call, so 0 shows that a server took the request and replied.
int RequestLoadModel(int pipeNumber) {
    return RequestSimple(OP_LOAD_MODEL4PO, "", "", "", nullptr, PresetImageProcessParam(), nullptr, pipeNumber);
}

int RequestUnfoldTwoHalves(const std::string& src, const std::string& work1, const std::string& work2,
                           const std::string& out1, const std::string& out2, const ImageProcessParam& param,
                           int pipeNumber) {
    // The work and output paths go into the fields of the longer record, not into those of its
    // base, where only the source path is set. The whole record must be sent, because the
    // dispatcher refuses this operation at the shorter length.
    ImageProcessRequest2Half request{};
    InitImageProcessRequest(request.base);
    request.base.nOp = OP_UnfoldPage2HalfByEdge;
    request.base.param = param;
    if (!SetPathField(request.base.szSrcFile, kPathChars, src) ||
        !SetPathField(request.szDstFile1, kPathChars, work1) || !SetPathField(request.szDstFile2, kPathChars, work2) ||
        !SetPathField(request.szOutName1, kOutNameChars, out1) ||
        !SetPathField(request.szOutName2, kOutNameChars, out2)) {
        ClientLog(true, "[Line--%d]Path too long for the request: %s", __LINE__, src.c_str());
        return PIPE_RET_PATH_TOO_LONG;
    }
    return RequestAndAnswer(&request, sizeof request, pipeNumber, nullptr);
}

bool IsImageProcessServerRunning(int pipeNumber) {
    const std::string mutex = ImageProcessMutexName(pipeNumber);
    return !mutex.empty() && IsNamedMutexHeld(mutex.c_str());
}

// Tries once, without waiting or logging, so that the start loop can poll with it. A successful
// probe briefly occupies a connection and sends nothing on it.
bool ImageProcessServerAccepts(int pipeNumber) {
    const std::string name = ImageProcessPipeName(pipeNumber);
    if (name.empty()) return false;
    HANDLE pipe = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_PIPE_BUSY;
    CloseHandle(pipe);
    return true;
}

bool StartImageProcessServerProgram(int pipeNumber, const std::string& programFolder) {
    const std::string program = ImageProcessProgramName(pipeNumber);
    if (program.empty()) return false;
    std::string folder = programFolder.empty() ? GetProgramDir() : programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // A steady clock keeps the wait at its length when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerStartWaitMs);
    HANDLE process = nullptr;
    int attempts = 0;
    bool accepted = false;
    for (;;) {
        // Asked first in each round, so a server started by someone else counts as success too,
        // and a program of ours that is already serving is not started twice.
        if (ImageProcessServerAccepts(pipeNumber)) {
            accepted = true;
            break;
        }
        // A held mutex without a listening pipe is a server starting or
        // ending: wait for it. Else start ours, or again when it ended.
        const bool ours = process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (!ours && !IsImageProcessServerRunning(pipeNumber)) {
            if (process) CloseHandle(process);
            process = nullptr;
            // Compares before counting up: with a limit of 3, attempts 0, 1 and 2 start the
            // program, and the next time round gives up.
            if (attempts++ == kStartAttempts) {
                ClientLog(true, "[Line--%d]%s ended without serving its pipe", __LINE__, program.c_str());
                break;
            }
            process = StartProcess(folder + program, {}, true);
            if (!process) {
                ClientLog(true, "[Line--%d]Could not start %s%s. GLE = %d", __LINE__, folder.c_str(), program.c_str(),
                          static_cast<int>(GetLastError()));
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ClientLog(true, "[Line--%d]%s takes no connection after %u ms", __LINE__, program.c_str(),
                      kServerStartWaitMs);
            // A start reported failed leaves no server of ours behind.
            if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            break;
        }
        Sleep(kPollMs);
    }
    // Closing the handle does not end the process; a server that was started successfully goes on
    // running.
    if (process) CloseHandle(process);
    return accepted;
}

bool StopImageProcessServerProgram(int pipeNumber) {
    if (!IsImageProcessServerRunning(pipeNumber)) return true;
    ImageProcessRequest request;
    InitImageProcessRequest(request);
    // All bytes of the tag field are cleared before the four characters go in, since the
    // dispatcher wants a zero right after them. The rest stays a full-length record, because
    // shorter messages are refused before their tag is read.
    std::memset(request.szHeader, 0, sizeof request.szHeader);
    std::memcpy(request.szHeader, MSG_HEADER_EXIT, 4);
    std::array<std::uint8_t, kReplyRoom> reply{};
    // The outcome is ignored and failures are not logged: the server may be on its way out
    // already, and the mutex decides below whether it has ended.
    ImageProcessTransaction(&request, sizeof request, reply.data(), reply.size(), pipeNumber, false);
    // The server lets go of its mutex last: until then a new start would
    // find it and start nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerExitWaitMs);
    while (IsImageProcessServerRunning(pipeNumber)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ClientLog(true, "[Line--%d]%s still runs %u ms after its stop", __LINE__,
                      ImageProcessProgramName(pipeNumber).c_str(), kServerExitWaitMs);
            return false;
        }
        Sleep(kPollMs);
    }
    return true;
}
