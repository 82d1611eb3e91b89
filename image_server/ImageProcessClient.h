#pragma once
// Clients of the image-processing server: the pipe transaction with its
// retry rules, one operation as request and answer, and the presence test,
// start and stop of a server instance.
#include "image_server/ImageProcessProtocol.h"

#include <functional>
#include <string>

// Where the client's failure lines go (the camera library's log); none by default.
using ImageProcessClientLog = std::function<void(const std::string& line)>;
void SetImageProcessClientLog(ImageProcessClientLog log);

// One request and one reply over the instance's pipe. The reply buffer holds
// at least replyCapacity bytes; a busy pipe is waited for up to 2,000 ms,
// other open failures are retried five times 100 ms apart.
bool ImageProcessTransaction(const void* request, std::size_t requestLength, void* reply, std::size_t replyCapacity,
                             int pipeNumber, bool logFailures = true);

// The operations as request and answer: the call's return value from the
// server, PIPE_RET_COMM_FAILED when the transaction failed, or
// PIPE_RET_PATH_TOO_LONG when a path does not fit its field.
int RequestCutSinglePage(const std::string& src, const std::string& work, const std::string& out,
                         const ImageProcessParam& param, PageCutResult* result, int pipeNumber = 1);
int RequestCutImageByRect(const std::string& src, const std::string& work, const std::string& out, const PG_Rect& rect,
                          const ImageProcessParam& param, int pipeNumber = 1);
int RequestUnfoldByEdge(const std::string& src, const std::string& work, const std::string& out,
                        const ImageProcessParam& param, int pipeNumber = 1);
int RequestUnfoldTwoHalves(const std::string& src, const std::string& work1, const std::string& work2,
                           const std::string& out1, const std::string& out2, const ImageProcessParam& param,
                           int pipeNumber = 1);
int RequestLoadModel(int pipeNumber = 1);

// A server runs when its named mutex is held.
bool IsImageProcessServerRunning(int pipeNumber);
// Starts the instance's program hidden, by absolute path from programFolder
// (the running program's folder when empty), then waits 500 ms. True when
// it runs or was started.
bool StartImageProcessServerProgram(int pipeNumber, const std::string& programFolder = "");
// Sends "[EX]" to a running instance and reads its reply; nothing when none runs.
void StopImageProcessServerProgram(int pipeNumber);
