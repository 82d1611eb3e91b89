/*
 * Stamps a picture or text watermark onto image files and rewrites each file in place. Control
 * enters at the batch callback, which picks a workspace, then decodes, composes, encodes and
 * replaces the file. The Onto functions draw into the matrix they are given, while the two
 * wrappers return a separate result or an empty matrix. A workspace carries the decoded mark, its
 * resized form and the encode buffer from one file to the next, so one file at a time may use it.
 */
#include "output/Watermark.h"

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/SavedEdits.h"
#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The dot stays in the result because cv::imencode picks its codec from it: "/a/p.png" gives
// ".png". A dot in a folder name does not count, so "/a.b/page" gives ".jpg".
std::string ExtensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".jpg";
    return path.substr(dot);
}

}  // namespace

// ---- Composition ---------------------------------------------------------

bool ComposePictureWatermarkOnto(cv::Mat& S, const cv::Mat& P, const WatermarkFileRecord& r, WatermarkWorkspace* ws) {
    if (S.empty() || P.empty() || P.cols == 0 || P.rows == 0) return false;
    const int W = S.cols, H = S.rows;
    int x = 0, y = 0, w = 0, h = 0;
    bool fits = false;
    if (r.fScale > 0) {
        w = static_cast<int>(r.rcWidth / r.fScale);
        h = static_cast<int>(r.rcHeight / r.fScale);
        x = static_cast<int>(r.rcX / r.fScale);
        y = static_cast<int>(r.rcY / r.fScale);
        fits = x + w <= W && y + h <= H;
    }
    // Also reached when fScale is zero or negative. On a 200 x 100 picture, a preview at x 150 and
    // 100 wide ends at 250, so a relative width of 0.25 gives 50 instead.
    if (!fits) {
        x = static_cast<int>(W * r.fRelX);
        y = static_cast<int>(H * r.fRelY);
        w = static_cast<int>(W * r.fRelW);
        h = static_cast<int>(H * r.fRelH);
    }
    // Truncation can bring a side to 0, as 3 x 0.25 does, and cv::resize throws on an empty size.
    if (w < 1 || h < 1) return false;
    // The workspace's own mark at the size of the last file is resized once.
    const bool own = ws && P.data == ws->mark.data;
    cv::Mat M;
    if (own && ws->resized.size() == cv::Size(w, h)) {
        // M shares the cached pixels, so blending must only read them, or the next file gets an
        // altered mark.
        M = ws->resized;
    } else {
        cv::resize(P, M, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        if (own) ws->resized = M;
    }
    const cv::Point at = PlacePictureWatermark(W, H, w, h, r.nPosition, {x, y});
    return BlendWatermarkOnto(S, M, at, r.nTransparency);
}

cv::Mat ComposePictureWatermark(const cv::Mat& S, const cv::Mat& P, const WatermarkFileRecord& r) {
    cv::Mat result = S.clone();
    return ComposePictureWatermarkOnto(result, P, r) ? result : cv::Mat();
}

bool ComposeTextWatermarkOnto(cv::Mat& S, const WatermarkFileRecord& r, WatermarkWorkspace* ws) {
    if (S.empty()) return false;
    const int n = WatermarkTextUnits(r.text);
    if (n == 0) return false;  // an empty text draws nothing
    // Size 0 means automatic; a negative size is raised to 1.
    const int f = r.nFontSize == 0
                      ? AutomaticTextHeight(S.cols, S.rows, r.text, r.fontFace, r.nHAlign, r.nVAlign, r.nAngle)
                      : std::max(r.nFontSize, 1);
    return DrawTextWatermarkOnto(S, r.text, r.fontFace, f, r.crColor, r.nHAlign, r.nVAlign, r.nAngle, r.nTransparency,
                                 ws);
}

cv::Mat ComposeTextWatermark(const cv::Mat& S, const WatermarkFileRecord& r) {
    // Slanted text only reads the picture.
    cv::Mat result = r.nAngle <= 0 ? S.clone() : S;
    return ComposeTextWatermarkOnto(result, r) ? result : cv::Mat();
}

namespace {

// The batch's watermark picture, decoded on the first file.
const cv::Mat& MarkOf(const std::string& path, WatermarkWorkspace& ws) {
    if (!ws.markRead || ws.markPath != path) {
        std::string why;
        if (!yp::base::ReadWholePicture(path, ws.mark, &why, cv::IMREAD_COLOR))
            LOG_ERROR("watermark picture %s: %s", path.c_str(), why.c_str());
        // The reuse test compares only sizes, so a resized form of the previous mark must go.
        ws.resized.release();
        ws.markPath = path;
        // Set after a failed read too, so later files with this path do not try again.
        ws.markRead = true;
    }
    return ws.mark;
}

int WatermarkOneFile(WatermarkFileRecord* r, WatermarkWorkspace& ws) {
    // Drawn into the decoded picture itself: a copy of an 8 MP picture
    // per file costs a tenth of its decode.
    // A damaged picture is left as it is, not rewritten grey-filled.
    cv::Mat result;
    std::string why;
    if (!yp::base::ReadWholePicture(r->path, result, &why, cv::IMREAD_COLOR)) {
        LOG_ERROR("cannot read %s: %s", r->path.c_str(), why.c_str());
        return 1;
    }
    bool drawn = false;
    if (r->nKind == 0) {
        // A reference, not a clone: the composer recognises the workspace's mark by its data
        // pointer.
        const cv::Mat& P = MarkOf(r->picturePath, ws);
        if (P.empty()) {
            LOG_ERROR("cannot read the watermark picture %s", r->picturePath.c_str());
            return 1;
        }
        drawn = ComposePictureWatermarkOnto(result, P, *r, &ws);
    } else if (r->nKind == 1) {
        drawn = ComposeTextWatermarkOnto(result, *r, &ws);
    }
    if (!drawn) {
        r->nResult = kWatermarkNothingToDraw;
        return 1;
    }
    // Read before the write below replaces the file, since the newly encoded bytes do not carry
    // over its resolution.
    int dpi = 0;
    if (!GetMyExifInfo(r->path, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed", "CWatermarkWindow::BatchWaterMarkCallBack", __LINE__);
        dpi = 0;
    }
    if (!cv::imencode(ExtensionOf(r->path), result, ws.encoded)) {
        LOG_ERROR("encode failed: %s", r->path.c_str());
        return 1;
    }
    if (dpi >= 1) SetJpegDpiInBuffer(ws.encoded, dpi);
    if (!yp::base::WriteFileAtomically(
            r->path, std::string_view(reinterpret_cast<const char*>(ws.encoded.data()), ws.encoded.size()))) {
        LOG_ERROR("write failed, original kept: %s", r->path.c_str());
        return 1;
    }
    r->nResult = kWatermarkWritten;
    return 0;
}

}  // namespace

int BatchWaterMarkCallBack(void* item) {
    auto* r = static_cast<WatermarkFileRecord*>(item);
    if (!r) return 1;
    // Early error returns rely on this value; only the nothing-to-draw and written outcomes
    // replace it.
    r->nResult = kWatermarkFailed;
    // The batch's workspace, or one of this file's own while another file
    // holds it.
    std::shared_ptr<WatermarkWorkspace> ws = r->workspace;
    std::unique_lock<std::mutex> hold;
    // Does not wait: a busy workspace costs this file its own decode of the mark.
    if (ws) hold = std::unique_lock<std::mutex>(ws->lock, std::try_to_lock);
    if (!ws || !hold.owns_lock()) ws = std::make_shared<WatermarkWorkspace>();
    try {
        const int result = WatermarkOneFile(r, *ws);
        // A list entry's unconverted page gets the same mark.
        if (result == 0)
            FollowRewrittenPicture(r->path, [&](const std::string& page) {
                // The copy keeps r's path and result untouched. Calling WatermarkOneFile directly
                // reuses the workspace already held, without locking its mutex again.
                WatermarkFileRecord again = *r;
                again.path = page;
                return WatermarkOneFile(&again, *ws) == 0;
            });
        return result;
    } catch (const cv::Exception& e) {
        LOG_ERROR("watermark failed: %s, %s", r->path.c_str(), e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        LOG_ERROR("watermark failed: %s, out of memory", r->path.c_str());
        return 1;
    }
}
