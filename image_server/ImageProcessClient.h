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
// server, the reply code when the server did not answer "OK" (an exception,
// a refused request), PIPE_RET_COMM_FAILED when the transaction failed, or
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
// True when a server listens on the instance's pipe (a connection is taken
// and closed at once, or every instance is busy).
bool ImageProcessServerAccepts(int pipeNumber);

// How long a start waits for its server to take connections, and a stop for
// the server to end after its reply.
inline constexpr unsigned kServerStartWaitMs = 30000;
inline constexpr unsigned kServerExitWaitMs = 10000;

// Starts the instance's program hidden, by absolute path from programFolder
// (the running program's folder when empty), unless a server of the
// instance runs; returns once a server takes connections on the pipe. A
// server still ending is waited for before the new one starts. False when
// the program cannot be started or no server accepts within
// kServerStartWaitMs.
bool StartImageProcessServerProgram(int pipeNumber, const std::string& programFolder = "");
// Sends "[EX]" to a running instance and waits until its server has ended
// (at most kServerExitWaitMs); nothing when none runs. False when a server
// of the instance still runs afterwards.
bool StopImageProcessServerProgram(int pipeNumber);
