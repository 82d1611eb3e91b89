/*
 * Turns the bytes of one received message into a reply record and, for an operation, calls the
 * matching function of the ImageAlgorithms table. DispatchImageProcessRequest checks length and
 * tag, then RunOperation copies the record out, reads its paths and calls the algorithm. The reply
 * carries two results: the code says whether the request was handled, the value is what the
 * algorithm returned. A failed algorithm therefore still travels with PIPE_RET_OK. No state is
 * kept between messages.
 */
#include "image_server/ImageProcessDispatch.h"

#include "core/LogWriter.h"
#include "platform/pagora/Pagora.h"

#include <cstring>
#include <exception>

namespace {

// Reads five bytes, so the length must have been checked before. The fifth byte makes "[OP]X"
// differ from "[OP]".
bool TagIs(const std::uint8_t* message, const char* tag) {
    // The tag is four characters, zero-terminated, the rest of its 8 bytes zero.
    return std::memcmp(message, tag, 4) == 0 && message[4] == 0;
}

// Discards whatever the vector held and starts from zeros, so it can also replace a reply that was
// left half built.
void SetReply(std::vector<std::uint8_t>& reply, std::int32_t code, std::int32_t value) {
    reply.assign(sizeof(ImageProcessReply), 0);
    FillReply(*reinterpret_cast<ImageProcessReply*>(reply.data()), code, value);
}

// Owns the converted strings, so the c_str() pointers given to the algorithms stay valid for the
// whole call.
struct Paths {
    std::string src, dst, out;
};

Paths CommonPaths(const ImageProcessRequest& r) {
    return {GetPathField(r.szSrcFile, kPathChars), GetPathField(r.szDstFile, kPathChars),
            GetPathField(r.szOutName, kOutNameChars)};
}

// The line number printed is the one in this function and is the same for both callers; step and
// call tell which operation failed.
void LogUnfoldFailure(LogWriter* log, const char* step, const char* call, int ret, const ImageProcessParam& p) {
    if (!log) return;
    log->Error(
        "[%s--%d]%s Failed, retUnfold = %d---ResolW = %d, ColorMode = %d, TypeFgRm = %d, TypeFGlove = %d, "
        "bPFil = %d,ExW = %d,ExH = %d",
        step, __LINE__, call, ret, p.ResolW, p.nTypeColor, p.nTypeFingerRemove, p.nTypeFingerGlove, p.isPageFilling,
        p.ExW, p.ExH);
}

void RunOperation(const std::uint8_t* message, std::size_t length, const ImageAlgorithms& alg, LogWriter* log,
                  std::vector<std::uint8_t>& reply) {
    ImageProcessRequest request;
    // Copied rather than cast, because the message is a plain byte buffer with no promise of
    // alignment. The caller has already made sure that it holds at least this many bytes.
    std::memcpy(&request, message, sizeof request);
    ImageProcessParam param = request.param;
    // Zero stands for "not given" and becomes 80. The change is made in a local copy, which is
    // what the algorithms receive.
    if (param.nJpegQuality == 0) param.nJpegQuality = 80;
    const Paths p = CommonPaths(request);

    switch (request.nOp) {
        case OP_LOAD_MODEL4PO:
            if (log) log->Info("[%s--%d]Do OP_LOAD_MODEL4PO", "DoOpWork", __LINE__);
            SetReply(reply, PIPE_RET_OK, 0);
            return;
        case OP_CutSinglePage: {
            PageCutResult result{};
            int ret = alg.cutSinglePage(p.src.c_str(), p.dst.c_str(), p.out.c_str(), &param, &result);
            if (ret != 0 && log) {
                log->Error("[%s--%d]PG_CutSinglePageWithBase Failed --retUnfold = %d", "OP_CutSinglePage", __LINE__,
                           ret);
            }
            // The one operation with the longer reply: 312 bytes instead of 276. The result
            // follows the base record even when ret is not 0.
            reply.assign(sizeof(ImageProcessReplyCut), 0);
            auto* r = reinterpret_cast<ImageProcessReplyCut*>(reply.data());
            FillReply(r->base, PIPE_RET_OK, ret);
            r->result = result;
            return;
        }
        case OP_CutImageByRect: {
            int ret = alg.cutImageByRect(p.src.c_str(), p.dst.c_str(), p.out.c_str(), request.rcCut, &param);
            if (ret != 0 && log) {
                log->Error("[%s--%d]PG_CutImageByRect Failed --retUnfold = %d", "OP_CutImageByRect", __LINE__, ret);
            }
            SetReply(reply, PIPE_RET_OK, ret);
            return;
        }
        case OP_UnfoldByEdge: {
            int ret = alg.unfoldByEdge(p.src.c_str(), p.dst.c_str(), p.out.c_str(), &param);
            if (ret != 0) LogUnfoldFailure(log, "OP_UnfoldByEdge", "PG_UnfoldPageByEdge_W", ret, param);
            SetReply(reply, PIPE_RET_OK, ret);
            return;
        }
        case OP_UnfoldPage2HalfByEdge: {
            // The general length check lets a common record of 3236 bytes pass, but this operation
            // reads further fields behind it, so it needs the full longer record.
            if (length < sizeof(ImageProcessRequest2Half)) {
                SetReply(reply, PIPE_RET_BAD_HEADER, 0);
                return;
            }
            ImageProcessRequest2Half halves;
            std::memcpy(&halves, message, sizeof halves);
            const std::string d1 = GetPathField(halves.szDstFile1, kPathChars);
            const std::string d2 = GetPathField(halves.szDstFile2, kPathChars);
            const std::string o1 = GetPathField(halves.szOutName1, kOutNameChars);
            const std::string o2 = GetPathField(halves.szOutName2, kOutNameChars);
            int ret = alg.unfoldTwoHalves(p.src.c_str(), d1.c_str(), d2.c_str(), o1.c_str(), o2.c_str(), &param);
            if (ret != 0) LogUnfoldFailure(log, "OP_UnfoldPage2HalfByEdge", "PG_UnfoldPage2HalfByEdge_W", ret, param);
            SetReply(reply, PIPE_RET_OK, ret);
            return;
        }
        default:
            SetReply(reply, PIPE_RET_BAD_OP, 0);
            return;
    }
}

}  // namespace

ImageAlgorithms PagoraAlgorithms() {
    // The entries are matched by position and must keep the order of the fields in
    // ImageAlgorithms. The lambda captures nothing, which lets it become a plain function pointer.
    return {PG_CutSinglePageWithBase, PG_CutImageByRect_W, PG_UnfoldPageByEdge_W, PG_UnfoldPage2HalfByEdge_W, [] {
                PG_ReleaseLaserConfig();
                PG_AppRelease();
            }};
}

DispatchResult DispatchImageProcessRequest(const std::uint8_t* message, std::size_t length,
                                           const ImageAlgorithms& algorithms, LogWriter* log,
                                           std::vector<std::uint8_t>& reply) {
    // Every request is at least the common record and at most the two-half one.
    if (!message || length < sizeof(ImageProcessRequest) || length > sizeof(ImageProcessRequest2Half)) {
        SetReply(reply, PIPE_RET_BAD_HEADER, 0);
        return DispatchResult::Reply;
    }
    // Tested after the length, so a stop request must be as long as an ordinary one. Its operation
    // number is not looked at.
    if (TagIs(message, MSG_HEADER_EXIT)) {
        SetReply(reply, PIPE_RET_OK, 0);
        return DispatchResult::Exit;
    }
    if (!TagIs(message, MSG_HEADER_OP)) {
        SetReply(reply, PIPE_RET_BAD_HEADER, 0);
        return DispatchResult::Reply;
    }
    // An operation that throws is answered as failed; the server serves on.
    try {
        // The reply may be partly filled when an exception arrives; both handlers build it anew,
        // so the client still gets a complete record.
        RunOperation(message, length, algorithms, log, reply);
    } catch (const std::exception& e) {
        if (log) log->Error("[%s--%d]runtime_error Exception:%s", "DoWork", __LINE__, e.what());
        SetReply(reply, PIPE_RET_UNKNOWN_ERROR, 0);
    } catch (...) {
        if (log) log->Error("[%s--%d]Unknow Exception", "DoWork", __LINE__);
        SetReply(reply, PIPE_RET_UNKNOWN_ERROR, 0);
    }
    return DispatchResult::Reply;
}
