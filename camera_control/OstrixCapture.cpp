// Grabs, the command worker and the page-processing routines (through the
// image-processing server, or in process when its pipe fails).
#include "camera_control/DLL_Ostrix.h"

#include "core/ColorMode.h"
#include "core/TextConvert.h"
#include "image_server/ImageProcessClient.h"
#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinThreadpool.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// One queued grab. Travels through the completion port as its overlapped
// pointer; the worker owns and deletes it.
struct CDLL_Ostrix::CaptureCommand {
    // The worker casts the dequeued OVERLAPPED pointer straight back to CaptureCommand, so this
    // must stay the first member.
    OVERLAPPED overlapped{};
    int index = 0;
    std::uint8_t mode = 0;  // 0 grab to file, 1 Base64 grab
    // The view's angle at the moment of the grab. A later turn of the view does not change a grab
    // that is already queued.
    int angle = 0;
    int color = 0;
    int dpi = 0;
    // splitMode 0 keeps an unfolded page in one file, 1 puts the first half in fileName and the
    // second in fileName2, and any other value swaps the two files.
    std::uint8_t bpd = 0, bcr = 0, fingerRemoval = 0, splitMode = 0;
    int processType = 0;
    // Four x,y pairs as fractions of the picture, in the order in which ProcessCommand reads them.
    // All zeros means that no area was given.
    float corners[8] = {};
    int quality = 0, compress = 0, fileType = -1;
    std::vector<unsigned char> raw;  // Base64 grab: the raw frame
    std::string fileName, fileName2;
    CamPicture picture{};  // pixels are null once the raw capture is written
};

namespace ostrix {

std::string FileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty folder gives the bare name rather than "/name", which would point at the root.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Maps the extension to the file type code and checks the settings that this type depends on.
// Compression is looked at for TIFF alone, and before quality; BMP and PNG ignore quality, so
// "scan.PNG" with quality 500 gives code 13 and VX_OK. A refused compression or quality still
// leaves the recognised type in *code, so callers must go by the return value.
int FileTypeOf(const std::string& path, int quality, int compress, int* code) {
    *code = -1;
    // The dot is searched in the last path component, so "/scans.v2/page" counts as having no
    // extension instead of the extension "v2/page".
    const std::string name = FileNamePart(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || name.size() - dot - 1 > 23) return CDLL_OstrixImp::VX_ERR_UNSUPPORTED_FILE_TYPE;
    std::string ext = name.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // of a UTF-8 name can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool qualityOk = quality >= 0 && quality <= 100;
    if (ext == "jpg" || ext == "jpeg")
        *code = 2;
    else if (ext == "bmp")
        *code = 0;
    else if (ext == "png")
        *code = 13;
    else if (ext == "tif" || ext == "tiff")
        *code = 18;
    else if (ext == "pdf")
        *code = 30;
    else
        return CDLL_OstrixImp::VX_ERR_UNSUPPORTED_FILE_TYPE;
    if (*code == 18 && compress != 1 && compress != 4 && compress != 5 && compress != 7)
        return CDLL_OstrixImp::VX_ERR_UNSUPPORTED_COMPRESSION;
    if ((*code == 2 || *code == 18 || *code == 30) && !qualityOk) return CDLL_OstrixImp::VX_ERR_QUALITY_RANGE;
    return CDLL_OstrixImp::VX_OK;
}

std::string ObjectFileName(const std::string& path, int number) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const std::string stem =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    return stem + "_" + std::to_string(number) + ".jpg";
}

// Clears the three colour fields first, so a value that GrabColorFromValue does not know leaves
// them at zero instead of at whatever an earlier call set.
void ApplyColourTable(ImageProcessParam& p, int color) {
    p.nTypeColor = p.nParam08 = p.nParam12 = 0;
    const std::optional<GrabColor> grab = GrabColorFromValue(color);
    if (!grab) return;
    p.nTypeColor = PagoraColorType(grab->mode);
    if (grab->mode == ColorMode::Seal || grab->mode == ColorMode::Threshold) p.nParam08 = 3;
    if (grab->mode == ColorMode::Seal) p.nParam12 = SealStampVariant(grab->blueStamp);
}

// Setting 0 turns both fields off, 1 gives remove 2 with glove 1, and any other value gives remove
// 3 with glove 0.
void ApplyFingerRemoval(ImageProcessParam& p, std::uint8_t setting) {
    p.nTypeFingerGlove = 0;
    p.nTypeFingerRemove = setting == 0 ? 0 : setting == 1 ? 2 : 3;
    if (setting == 1) p.nTypeFingerGlove = 1;
}

// Turns the four corners about the centre of the unit square and then renumbers them, so that
// index 0 is again the corner that lies first in the turned picture. Angles other than 90, 180 and
// 270 leave the corners untouched.
void RotateObjectCorners(float c[8], int angle) {
    if (angle != 90 && angle != 180 && angle != 270) return;
    float r[8];
    const double a = angle * M_PI / 180.0, cs = std::cos(a), sn = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        // Clockwise with y pointing down.
        const double dx = c[2 * i] - 0.5, dy = c[2 * i + 1] - 0.5;
        // A quarter turn maps the unit square onto itself, but cos(90°) in floating point is not
        // exactly zero. The clamp keeps a corner on the edge from landing just outside 0 to 1.
        r[2 * i] = static_cast<float>(std::clamp(0.5 + dx * cs - dy * sn, 0.0, 1.0));
        r[2 * i + 1] = static_cast<float>(std::clamp(0.5 + dx * sn + dy * cs, 0.0, 1.0));
    }
    // Without this renumbering the corners would be in the right places but start at the wrong
    // one, and the cut page would come out turned. For 90 degrees the old bottom-left corner,
    // index 3 at (0.1, 0.9), moves to (0.1, 0.1) and has to become index 0: (0 + 3) % 4 = 3.
    const int shift = angle == 90 ? 3 : angle == 180 ? 2 : 1;  // new i = old (i + shift) % 4
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = r[2 * ((i + shift) % 4)];
        c[2 * i + 1] = r[2 * ((i + shift) % 4) + 1];
    }
}

}  // namespace ostrix

namespace {

// How long a capture waits for the first frame of a just-opened stream.
constexpr int kFirstFrameWaitMs = 2000;

// UTF-16 length of a UTF-8 text (the fixed record fields are UTF-16).
bool FitsTextField(const std::string& text) { return Utf8ToUtf16Text(text).size() < kCamTextLength; }

// Cuts a longer text to kCamTextLength - 1 units so that the terminator always fits. GrabOne has
// already refused names that would be cut here, because a shortened path would name a different
// file.
void CopyTextField(char16_t (&field)[kCamTextLength], const std::string& text) {
    const std::u16string t = Utf8ToUtf16Text(text);
    const std::size_t n = std::min(t.size(), static_cast<std::size_t>(kCamTextLength - 1));
    std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), field);
    field[n] = 0;
}

// A processed output is written beside its final name and renamed when whole.
std::string PartName(const std::string& out) {
    // The part stays in the output's own folder, so the later rename does not cross file systems.
    // "/a/page.jpg" becomes "/a/.page.jpg.part.jpg"; IsPartName has to recognise exactly this
    // pattern, so change the two together.
    const fs::path p(out);
    return (p.parent_path() / ("." + p.filename().string() + ".part" + p.extension().string())).string();
}

// The error code is ignored on purpose: a part that was never written is a normal case here.
void Discard(const std::string& part) {
    std::error_code ec;
    fs::remove(part, ec);
}

// Whether name is one that PartName gives: "." + NAME + ".part" + NAME's own
// extension, which is never empty (a grab's file has one).
bool IsPartName(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (name.size() < 2 || name[0] != '.' || dot == 0 || dot == std::string::npos || dot + 1 == name.size())
        return false;
    // For ".page.jpg.part.jpg" the last extension is ".jpg", so the tail must be ".part.jpg" and
    // the text between the leading dot and the tail is "page.jpg".
    const std::string tail = ".part" + name.substr(dot);
    if (name.size() < 1 + tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string target = name.substr(1, name.size() - 1 - tail.size());
    const std::string extension = name.substr(dot);
    // The inner name must end in the same extension and have something before it. This strictness
    // matters because RemoveStaleParts deletes whatever passes: ".page.png.part.jpg" is refused,
    // and so is ".jpg.part.jpg", whose inner name is just "jpg".
    return target.size() > extension.size() &&
           target.compare(target.size() - extension.size(), extension.size(), extension) == 0;
}

}  // namespace

// ---- Processing parameters -------------------------------------------------

ImageProcessParam CDLL_Ostrix::CutParam(int quality, int color) const {
    // The page settings are read from the members when the page is processed, whereas colour and
    // quality come from the queued command. The braces zero the fields that are not set here.
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = quality;
    p.isPageFilling = m_nPageFilling;
    p.isRepairBlackEdge = m_nRepairBlackEdge;
    p.nCornerWhite = m_nCornerWhite;
    p.isRotateByOri = m_nRotateByOri;
    ostrix::ApplyColourTable(p, color);
    return p;
}

// Finger removal arrives as an argument because the command carries the setting that was in force
// at the grab. Black edge repair, corner whitening and rotation belong to CutParam and stay zero
// here.
ImageProcessParam CDLL_Ostrix::UnfoldParam(int quality, int color, std::uint8_t finger) const {
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = quality;
    p.isPageFilling = m_nPageFilling;
    ostrix::ApplyFingerRemoval(p, finger);
    ostrix::ApplyColourTable(p, color);
    return p;
}

// The routine's part file goes into place only when it holds a whole
// picture; a failed routine, or a part that is not whole, leaves nothing.
int CDLL_Ostrix::CommitPart(int ret, const std::string& part, const std::string& out) {
    // A nonzero code from the routine passes through unchanged. A zero can still turn into an
    // error here, when the part is not a whole picture or cannot be renamed.
    if (ret == 0) {
        std::string why;
        std::error_code ec;
        if (!yp::base::IsWholePictureFile(part, &why)) {
            Log("process_proc, the output is not whole (%s): %s", why.c_str(), out.c_str());
            ret = PG_ERR_FILE_WRITE;
        } else if (fs::rename(part, out, ec); ec) {
            Log("process_proc, cannot put the output in place (%s): %s", ec.message().c_str(), out.c_str());
            ret = yp::base::IsNoRoomError(ec.value()) ? PG_ERR_DISK_FULL : PG_ERR_FILE_WRITE;
        }
    }
    // After a good rename the part no longer exists, so this covers the failures. In those cases a
    // file that already had the final name has not been touched.
    if (ret) Discard(part);
    return ret;
}

// ---- Page-processing routines ----------------------------------------------

int CDLL_Ostrix::ProcessCutSinglePage(const std::string& src, const std::string& work, const std::string& out,
                                      int quality, int color, PageCutResult* cut) {
    const ImageProcessParam p = CutParam(quality, color);
    const std::string part = PartName(out);
    // The server writes to the part name, as the in-process call below does, so out changes
    // nowhere but in CommitPart.
    int ret = RequestCutSinglePage(src, work, part, p, cut, 1);
    if (ret != 0) {
        Log("[Line--%d]nTypeColor = %d, nCornerWhite = %d, isRotateByOri = %d, isRepairBlackEdge = %d, "
            "isPageFilling = %d",
            __LINE__, p.nTypeColor, p.nCornerWhite, p.isRotateByOri, p.isRepairBlackEdge, p.isPageFilling);
        // A failed pipe says nothing about the picture, so the same job is run again in process
        // with the same parameters. Any other code is the outcome of the request itself and is
        // returned without a second try.
        if (ret == PIPE_RET_COMM_FAILED) {
            Log("[Line--%d]***Pipe Communication Failed, Redo By Pagora.Dll!---FileName:%s", __LINE__, src.c_str());
            ret = PG_CutSinglePageWithBase(src.c_str(), work.c_str(), part.c_str(), &p, cut);
            if (ret) Log("[Line--%d]***PG_CutSinglePageWithBase Failed!---FileName:%s", __LINE__, src.c_str());
        } else if (ret == PIPE_RET_PATH_TOO_LONG) {
            Log("[Line--%d]***Path too long for the pipe, refused---FileName:%s", __LINE__, src.c_str());
        } else {
            Log("[Line--%d]***PG_CutSinglePageWithBase By Pipe Failed---FileName:%s", __LINE__, src.c_str());
        }
    }
    return CommitPart(ret, part, out);
}

// Follows the same path as ProcessCutSinglePage: the server first, the library in process when the
// pipe fails, then CommitPart. No cut result comes back from an unfold.
int CDLL_Ostrix::ProcessUnfold(const std::string& src, const std::string& work, const std::string& out, int quality,
                               int color, std::uint8_t finger) {
    const ImageProcessParam p = UnfoldParam(quality, color, finger);
    const std::string part = PartName(out);
    int ret = RequestUnfoldByEdge(src, work, part, p, 1);
    if (ret != 0) {
        Log("[Line--%d]nTypeColor = %d, nTypeFingerRemove = %d, nTypeFingerGlove = %d, isPageFilling = %d", __LINE__,
            p.nTypeColor, p.nTypeFingerRemove, p.nTypeFingerGlove, p.isPageFilling);
        if (ret == PIPE_RET_COMM_FAILED) {
            Log("[Line--%d]***Pipe Communication Failed, Redo By Pagora.Dll!---FileName:%s", __LINE__, src.c_str());
            ret = PG_UnfoldPageByEdge_W(src.c_str(), work.c_str(), part.c_str(), &p);
            if (ret) Log("[Line--%d]***PG_UnfoldPageByEdge_W Failed!---FileName:%s", __LINE__, src.c_str());
        } else if (ret == PIPE_RET_PATH_TOO_LONG) {
            Log("[Line--%d]***Path too long for the pipe, refused---FileName:%s", __LINE__, src.c_str());
        } else {
            Log("[Line--%d]***ExecutePgUnfoldfProcess Failed---FileName:%s", __LINE__, src.c_str());
        }
    }
    return CommitPart(ret, part, out);
}

// Unfolds a double page into two files. The first half goes to out1 and the second to out2; the
// caller chooses the order. *onePage is written when a single page was found and is otherwise left
// alone, so the caller must set it to false beforehand.
int CDLL_Ostrix::ProcessUnfoldTwoHalves(const std::string& src, const std::string& work1, const std::string& work2,
                                        const std::string& out1, const std::string& out2, int quality, int color,
                                        std::uint8_t finger, bool* onePage) {
    const ImageProcessParam p = UnfoldParam(quality, color, finger);
    const std::string part1 = PartName(out1), part2 = PartName(out2);
    // A single page comes back as the first output alone: a part left by an
    // earlier run must not read as its second half.
    Discard(part1);
    Discard(part2);
    int ret = RequestUnfoldTwoHalves(src, work1, work2, part1, part2, p, 1);
    if (ret != 0) {
        Log("[Line--%d]nTypeColor = %d, nTypeFingerRemove = %d, nTypeFingerGlove = %d, isPageFilling = %d", __LINE__,
            p.nTypeColor, p.nTypeFingerRemove, p.nTypeFingerGlove, p.isPageFilling);
        if (ret == PIPE_RET_COMM_FAILED) {
            Log("[Line--%d]***Pipe Communication Failed, Redo By Pagora.Dll!---FileName:%s", __LINE__, src.c_str());
            ret =
                PG_UnfoldPage2HalfByEdge_W(src.c_str(), work1.c_str(), work2.c_str(), part1.c_str(), part2.c_str(), &p);
            if (ret) Log("[Line--%d]***PG_UnfoldPage2HalfByEdge_W Failed!---FileName:%s", __LINE__, src.c_str());
        } else if (ret == PIPE_RET_PATH_TOO_LONG) {
            Log("[Line--%d]***Path too long for the pipe, refused---FileName:%s", __LINE__, src.c_str());
        } else {
            Log("[Line--%d]***ExecutePgUnfold2HalfProcess Failed---FileName:%s", __LINE__, src.c_str());
        }
    }
    std::error_code ec;
    // Whether a second half exists has to be settled before the first commit, because that commit
    // can change ret, and a second part that was written must then still be dealt with.
    const bool second = ret == 0 && fs::exists(part2, ec);
    ret = CommitPart(ret, part1, out1);
    if (second) {
        // ret still holds the result of the first half. If that commit failed, this call does not
        // put the second half in place but discards it.
        ret = CommitPart(ret, part2, out2);
    } else if (ret == 0) {
        Log("[Line--%d]One page found, not split---FileName:%s", __LINE__, src.c_str());
        *onePage = true;
    }
    // Needed when the routine itself failed: second is then false, so no CommitPart call has
    // cleaned up a part2 that may already have been written.
    if (ret) Discard(part2);
    return ret;
}

// Cuts along corners that are already known, given in pixels of the raw capture. This runs in
// process without trying the server.
int CDLL_Ostrix::ProcessCutByPoints(const std::string& src, const std::string& work, const std::string& out,
                                    int quality, int color, const PageCutResult& cut) {
    ImageProcessParam p = CutParam(quality, color);
    p.ExW = p.ExH = -1;
    const std::string part = PartName(out);
    return CommitPart(PG_CutSinglePageByPoints_W(src.c_str(), work.c_str(), part.c_str(), cut, &p), part, out);
}

int CDLL_Ostrix::ProcessCutByRect(const std::string& src, const std::string& work, const std::string& out, int quality,
                                  int color, const PG_Rect& rect) {
    // A plain rectangle cut takes none of the page settings, so the parameters are built here
    // rather than by CutParam.
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = quality;
    ostrix::ApplyColourTable(p, color);
    const std::string part = PartName(out);
    int ret = PG_CutImageByRect_W(src.c_str(), work.c_str(), part.c_str(), rect, &p);
    if (ret) Log("[Line--%d]***PG_CutImageByRect Failed!---FileName:%s", __LINE__, src.c_str());
    return CommitPart(ret, part, out);
}

int CDLL_Ostrix::ProcessColourOnly(const std::string& src, const std::string& work, const std::string& out, int quality,
                                   int color) {
    ImageProcessParam p{};
    p.nJpegQuality = quality;
    p.nParam76 = 2;
    // This first pass runs while the colour fields are still zero, so the work file is written
    // without the colour mode. Calling ApplyColourTable earlier would change that file too.
    int ret = PG_ColorConvert(src.c_str(), work.c_str(), &p);
    ostrix::ApplyColourTable(p, color);
    const std::string part = PartName(out);
    // The second pass starts again from src, not from the work file, and is skipped when the first
    // one failed.
    if (ret == 0) ret = PG_ColorConvert(src.c_str(), part.c_str(), &p);
    if (ret) Log("process_proc, PG_ColorConvert() error: %d, %s", ret, src.c_str());
    return CommitPart(ret, part, out);
}

// ---- Grabs -------------------------------------------------------------

int CDLL_Ostrix::YELK_GrabImage(int index, const char* bsrFileName, int dpi, int color, int bcr, int bpd, int quality,
                                int compress, const char* secondFileName, unsigned* outCount) {
    const std::string name = bsrFileName ? bsrFileName : "";
    const std::string name2 = secondFileName ? secondFileName : "";
    // In multi-object mode each found object becomes a grab of its own, with its own numbered file
    // and raw capture. The first error ends the loop, and the objects before it stay queued.
    if (m_nProcessType == 1 && m_nMultiObject) {
        std::vector<ostrix::Quad> objects;
        {
            std::lock_guard g(m_multiObjectLock);
            // Works on a copy so that the lock is not held during GrabOne, which can wait for
            // frames.
            objects = m_objects;
        }
        const float none[8] = {};
        // With no objects found there is one grab with zero corners. ProcessCommand sees corners
        // that coincide and takes the whole picture instead.
        if (objects.empty()) return GrabOne(index, name, dpi, color, bcr, bpd, quality, compress, name2, none);
        // Written before the first grab, and in this branch alone; in every other case *outCount
        // keeps the caller's value.
        if (outCount) *outCount = static_cast<unsigned>(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            float c[8];
            for (int k = 0; k < 4; ++k) {
                c[2 * k] = objects[i].x[k];
                c[2 * k + 1] = objects[i].y[k];
            }
            // An empty name is passed on as it is so that GrabOne refuses it. Numbering it would
            // give "_1.jpg", which looks like a valid name.
            const std::string objectName = name.empty() ? name : ostrix::ObjectFileName(name, static_cast<int>(i) + 1);
            if (int e = GrabOne(index, objectName, dpi, color, bcr, bpd, quality, compress, name2, c)) return e;
        }
        return VX_OK;
    }
    float corners[8] = {};
    // With multi-object mode on but another process type, the corners stay zero, which
    // ProcessCommand treats as no crop area for type 3.
    if (!m_nMultiObject) m_view.CropCorners(corners);
    return GrabOne(index, name, dpi, color, bcr, bpd, quality, compress, name2, corners);
}

// Checks the request, saves the raw capture on the calling thread and queues the rest for the
// worker. VX_OK therefore means that the capture is saved and the command handed over; the outcome
// of the processing arrives later in the message that RunCommand posts.
int CDLL_Ostrix::GrabOne(int index, const std::string& name, int dpi, int color, int bcr, int bpd, int quality,
                         int compress, const std::string& name2, const float corners[8]) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (index < 0 || index > 1) return VX_ERR_INVALID_INDEX;
    if (name.empty()) return VX_ERR_INVALID_ARGUMENT;
    static const int colours[] = {0, 1, 2, 3, 4, 5, 8, 9};
    if (std::find(std::begin(colours), std::end(colours), color) == std::end(colours)) return VX_ERR_INVALID_COLOR;
    if (!m_bOpen) return VX_ERR_NOT_OPEN;
    int fileType = -1;
    if (int e = ostrix::FileTypeOf(name, quality, compress, &fileType)) return e;
    // The names travel in fixed fields of the result: refuse what would not fit.
    std::string originalFolder;
    {
        std::lock_guard g(m_folderLock);
        originalFolder = m_strOriginalFolder;
    }
    // ProcessCommand builds the path of its source in the same way from the output name, so the
    // two must stay alike.
    const std::string raw = ostrix::JoinFolder(originalFolder, ostrix::FileNamePart(name));
    if (!FitsTextField(name) || !FitsTextField(name2) || !FitsTextField(raw)) {
        Log("YELK_GrabImage, file name too long: %s", name.c_str());
        return VX_ERR_INVALID_ARGUMENT;
    }

    auto* cmd = new (std::nothrow) CaptureCommand;
    if (!cmd) return VX_ERR_OUT_OF_MEMORY;
    cmd->index = index;
    cmd->mode = 0;
    // From here to the post this function owns cmd, and each early return has to delete it. The
    // view and mode settings are copied in so that a change made while the grab is queued does not
    // affect it.
    cmd->angle = m_view.Snapshot().angle;
    cmd->color = color;
    cmd->dpi = dpi;
    cmd->bpd = static_cast<std::uint8_t>(bpd);
    cmd->bcr = static_cast<std::uint8_t>(bcr);
    cmd->fingerRemoval = m_nFingerRemoval;
    cmd->splitMode = m_nSplitPages;
    cmd->processType = m_nProcessType;
    std::copy(corners, corners + 8, cmd->corners);
    cmd->quality = quality;
    cmd->compress = compress;
    cmd->fileType = fileType;
    cmd->fileName = name;
    cmd->fileName2 = name2;

    CamPicture& pic = cmd->picture;
    const bool twoHalves = cmd->splitMode != 0 && cmd->processType == 4;
    // The raw capture, turned by the view's angle unless two halves follow.
    const int turn = !twoHalves && (cmd->angle == 90 || cmd->angle == 180 || cmd->angle == 270) ? cmd->angle : 0;
    WaitForLatest(kFirstFrameWaitMs);
    // This second wait decides whether the grab goes on; the result of the first one is not used.
    if (int e = WaitForFreshLatest(kFirstFrameWaitMs)) {
        delete cmd;
        return e;
    }
    // Tries to store the camera's JPEG directly and falls back to decoded pixels on VX_ERR_FAILED.
    // Any other error ends the grab, since the slower path would meet the same obstacle.
    if (int e = SaveFrameAsReceived(turn, raw, name, dpi, &pic)) {
        if (e != VX_ERR_FAILED) {  // no frame yet, or no memory
            delete cmd;
            return e;
        }
        if ((e = SaveDecodedFrame(turn, raw, name, dpi, &pic)) != VX_OK) {
            delete cmd;
            return e;
        }
    }
    if (twoHalves) {
        const std::string raw2 = ostrix::JoinFolder(originalFolder, ostrix::FileNamePart(name2));
        if (!yp::base::CopyFileAtomically(raw, raw2)) {
            // Saved before Log is called, because logging may itself change errno.
            const int error = errno;
            Log("YELK_GrabImage, cannot copy the capture for the second half (errno %d): %s", error, raw2.c_str());
            delete cmd;
            return yp::base::IsNoRoomError(error) ? VX_ERR_DISK_FULL : VX_ERR_FILE_WRITE;
        }
        if (m_msgFileSaved) Post(m_msgFileSaved, 0, reinterpret_cast<LPARAM>(ostrix::EventText(raw2)));
    }
    // From this point the worker may already have run and deleted cmd, so neither cmd nor pic may
    // be used afterwards.
    PostQueuedCompletionStatus(m_hPort, 0, 0, &cmd->overlapped);
    return VX_OK;
}

// Writes the latest JPEG frame without going through a pixel buffer. VX_ERR_FAILED is the signal
// to GrabOne to use SaveDecodedFrame instead, as when a rescale is set, or when VIM_JPEG_Save
// cannot do the turn or decode the frame.
int CDLL_Ostrix::SaveFrameAsReceived(int turn, const std::string& raw, const std::string& name, int dpi,
                                     CamPicture* pic) {
    if (m_fScaleRatio != 1.0f) return VX_ERR_FAILED;  // a rescale needs the pixels
    std::vector<unsigned char> frame;
    if (int e = CopyLatestJpeg(&frame, pic)) return e;
    int w = 0, h = 0;
    const int e = VIM_JPEG_Save(m_hImage, frame.data(), static_cast<int>(frame.size()), turn, raw.c_str(), dpi, &w, &h);
    if (e == VIM_ERR_TURN || e == VIM_ERR_DECODE) return VX_ERR_FAILED;  // then from the pixels
    if (e) {  // no capture to process: the grab fails at once
        Log("process_proc, VIM_JPEG_Save() error: %s, %s", VIM_GetErrorStr(e), name.c_str());
        return ostrix::PictureWriteError(e);
    }
    // Takes the size reported for the saved file. ProcessCommand multiplies the corner fractions
    // by it, so it has to describe the raw capture and not the camera's frame.
    pic->width = w;
    pic->height = h;
    if (m_msgFileSaved) Post(m_msgFileSaved, 0, reinterpret_cast<LPARAM>(ostrix::EventText(raw)));
    pic->size = VIM_Stride(pic->width) * pic->height;
    return VX_OK;
}

// Scales first, then turns, then writes the raw capture. Once the frame has been copied, every
// return frees pic->pixels and sets it to null, so the queued command does not carry a full
// picture; width, height and size remain.
int CDLL_Ostrix::SaveDecodedFrame(int turn, const std::string& raw, const std::string& name, int dpi, CamPicture* pic) {
    if (int e = CopyLatestPicture(pic)) return e;
    if (m_fScaleRatio != 1.0f) {
        unsigned char* scaled = nullptr;
        if (int e = VIM_RGB_SCALE(m_hImage, pic->pixels, pic->width, pic->height, m_nOutputWidth, m_nOutputHeight,
                                  &scaled, 1)) {
            if (m_msgFileSaved)
                Post(m_msgFileSaved, static_cast<WPARAM>(e), reinterpret_cast<LPARAM>(ostrix::EventText(name)));
            Log("Scale failed, error[%d]: %s", e, VIM_GetErrorStr(e));
            VUT_Free(pic->pixels);
            pic->pixels = nullptr;
            return e;
        }
        // The scaled buffer takes the place of the original, so the unscaled one must be freed
        // here and the size fields updated before the turn uses them.
        VUT_Free(pic->pixels);
        pic->pixels = scaled;
        pic->width = m_nOutputWidth;
        pic->height = m_nOutputHeight;
        pic->size = VIM_Stride(pic->width) * pic->height;
    }
    // A turned view is turned in memory and written once.
    unsigned char* pixels = pic->pixels;
    unsigned char* turned = nullptr;
    int w = pic->width, h = pic->height;
    if (turn) {
        // A quarter turn exchanges the sides: 4000 x 3000 becomes 3000 x 4000, while 180 degrees
        // keeps them. The buffer below is sized from the turned width, because the row stride
        // changes with it.
        if (turn != 180) std::swap(w, h);
        turned = static_cast<unsigned char*>(VUT_Alloc(static_cast<std::size_t>(VIM_Stride(w)) * h));
        if (!turned) {
            VUT_Free(pic->pixels);
            pic->pixels = nullptr;
            return VX_ERR_OUT_OF_MEMORY;
        }
        const cv::Mat from(pic->height, pic->width, CV_8UC3, pic->pixels,
                           static_cast<std::size_t>(VIM_Stride(pic->width)));
        // This Mat wraps the turned buffer without owning it. Its rows, columns and type must
        // match the result of the rotation exactly; otherwise cv::rotate would allocate new
        // storage and the buffer would stay unfilled.
        cv::Mat to(h, w, CV_8UC3, turned, static_cast<std::size_t>(VIM_Stride(w)));
        cv::rotate(from, to,
                   turn == 90    ? cv::ROTATE_90_CLOCKWISE
                   : turn == 180 ? cv::ROTATE_180
                                 : cv::ROTATE_90_COUNTERCLOCKWISE);
        pixels = turned;
    }
    const int e = VIM_DIB_To_JPEG_EX(m_hImage, 1, w, h, pixels, raw.c_str(), 85, dpi, dpi);
    if (e)  // no capture to process: the grab fails at once
        Log("process_proc, VIM_DIB_To_JPEG_EX() error: %s, %s", VIM_GetErrorStr(e), name.c_str());
    else if (m_msgFileSaved)
        Post(m_msgFileSaved, 0, reinterpret_cast<LPARAM>(ostrix::EventText(raw)));
    // The turned size is recorded, not the frame's, because the corners are later scaled to the
    // file that was written.
    pic->width = w;
    pic->height = h;
    pic->size = VIM_Stride(w) * h;
    VUT_Free(turned);
    VUT_Free(pic->pixels);
    pic->pixels = nullptr;
    return ostrix::PictureWriteError(e);
}

// Queues a grab that has no output file. The raw frame is copied into the command, and RunCommand
// skips ProcessCommand for this mode.
int CDLL_Ostrix::YELK_GrabBase64(int index, int dpi, int color, int bcr, int bpd, int quality) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (m_bRecording) return VX_ERR_RECORDING;
    if (index < 0 || index > 1) return VX_ERR_INVALID_INDEX;
    const int result = quality < 0 || quality > 100 ? VX_ERR_QUALITY_RANGE : VX_OK;
    if (color != 0 && color != 1 && color != 4 && color != 5) return VX_ERR_INVALID_COLOR;
    if (!m_bOpen) return VX_ERR_NOT_OPEN;
    auto* cmd = new (std::nothrow) CaptureCommand;
    if (!cmd) return VX_ERR_OUT_OF_MEMORY;
    cmd->index = index;
    cmd->mode = 1;
    cmd->angle = m_view.Snapshot().angle;
    cmd->color = color;
    cmd->dpi = dpi;
    cmd->bpd = static_cast<std::uint8_t>(bpd);
    cmd->bcr = static_cast<std::uint8_t>(bcr);
    cmd->processType = m_nProcessType;
    cmd->quality = quality;
    m_view.CropCorners(cmd->corners);
    if (int e = WaitForFreshLatest(kFirstFrameWaitMs)) {
        delete cmd;
        return e;
    }
    try {
        // The latest frame is shared between threads, so it is copied under its lock. The guard
        // ends with the try block, so the handler below runs with the lock released.
        std::lock_guard g(m_frameLock);
        if (m_pLatestRaw && m_nLatestRawLength > 0) cmd->raw.assign(m_pLatestRaw, m_pLatestRaw + m_nLatestRawLength);
    } catch (const std::bad_alloc&) {
        delete cmd;
        return VX_ERR_OUT_OF_MEMORY;
    }
    PostQueuedCompletionStatus(m_hPort, 0, 0, &cmd->overlapped);
    return result;
}

// ---- Command worker -----------------------------------------------------

DWORD CDLL_Ostrix::CommandWorker() {
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* packet = nullptr;
        // A false return with a packet means that an entry was dequeued with a failed status; it
        // is still a command and is run. A false return without a packet means that nothing was
        // dequeued, and the worker then ends unless it was a timeout.
        if (!GetQueuedCompletionStatus(m_hPort, &bytes, &key, &packet, INFINITE) && !packet) {
            if (GetLastError() == WAIT_TIMEOUT) continue;
            return 0;
        }
        // An empty packet carries no command and ends the worker.
        if (!packet) return 0;
        auto* cmd = reinterpret_cast<CaptureCommand*>(packet);
        try {
            RunCommand(*cmd);
        } catch (const std::exception& e) {
            Log("process_proc, error: %s", e.what());
        }
        delete cmd;
    }
}

void CDLL_Ostrix::RemoveStaleParts(const std::string& output) {
    const fs::path folder = fs::path(output).parent_path();
    // insert reports false for a folder that is already in the set, so each folder is swept once,
    // before this worker writes its first part there. A sweep at a later point could not tell a
    // part in progress from a stale one.
    if (!m_partsSwept.insert(folder.string()).second) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Errors on a single file go into a separate code. If they went into ec, the loop
        // condition would end the sweep at the first file that cannot be removed.
        std::error_code ignored;
        if (IsPartName(name) && it->is_regular_file(ignored) && fs::remove(it->path(), ignored))
            Log("process_proc, a stale part file removed: %s", it->path().c_str());
    }
}

// Picks the routine for the command's process type and returns its code, 0 for success. *onlyPage
// is set when a split found a single page, and names the one file that was written.
int CDLL_Ostrix::ProcessCommand(const CaptureCommand& cmd, PageCutResult* cut, std::string* onlyPage) {
    const std::string& out = cmd.fileName;
    // Parts of a process killed before it put them in place: this worker is
    // the one that commits them, so none in these folders is still on its way.
    RemoveStaleParts(out);
    if (!cmd.fileName2.empty()) RemoveStaleParts(cmd.fileName2);
    std::string originalFolder, workFolder;
    {
        std::lock_guard g(m_folderLock);
        originalFolder = m_strOriginalFolder;
        workFolder = m_strWorkFolder;
    }
    const std::string orig = ostrix::JoinFolder(originalFolder, ostrix::FileNamePart(out));
    const std::string work = ostrix::JoinFolder(workFolder, ostrix::FileNamePart(out));
    int type = cmd.processType;
    // A rectangle cut without an area would be an empty rectangle, so it becomes a colour
    // conversion of the whole picture.
    if (type == 3 && std::all_of(cmd.corners, cmd.corners + 8, [](float v) { return v == 0.0f; })) type = 0;
    const float W = static_cast<float>(cmd.picture.width), H = static_cast<float>(cmd.picture.height);
    switch (type) {
        case 0:
            return ProcessColourOnly(orig, work, out, cmd.quality, cmd.color);
        case 1:
            if (!m_nMultiObject) return ProcessCutSinglePage(orig, work, out, cmd.quality, cmd.color, cut);
            {
                float c[8];
                std::copy(cmd.corners, cmd.corners + 8, c);
                // The raw capture was saved turned by the view's angle, so the object corners are
                // turned the same way before they are scaled to its pixels.
                if (cmd.angle != 0) ostrix::RotateObjectCorners(c, cmd.angle);
                for (int i = 0; i < 4; ++i) cut->corners[i] = {c[2 * i] * W, c[2 * i + 1] * H};
                auto same = [](PG_Point2f a, PG_Point2f b) {
                    return std::fabs(a.x - b.x) <= 1e-7f && std::fabs(a.y - b.y) <= 1e-7f;
                };
                const PG_Point2f* k = cut->corners;
                // Two neighbouring corners at the same point do not enclose a page, so the whole
                // picture is used. This is also how a grab without found objects, whose corners
                // are all zero, gets its area.
                if (same(k[0], k[1]) || same(k[2], k[1]) || same(k[2], k[3]) || same(k[0], k[3])) {
                    cut->corners[0] = {0, 0};
                    cut->corners[1] = {W, 0};
                    cut->corners[2] = {W, H};
                    cut->corners[3] = {0, H};
                }
                return ProcessCutByPoints(orig, work, out, cmd.quality, cmd.color, *cut);
            }
        case 3: {
            // Uses the first and third corners, which lie opposite each other, and sorts them so
            // that either may come first. With a 4000 x 3000 picture, (0.25, 0.5) and (0.75, 0.25)
            // give the points (1000, 1500) and (3000, 750), and so the rectangle 1000, 750, 3000,
            // 1500.
            const int x0 = static_cast<int>(cmd.corners[0] * W), y0 = static_cast<int>(cmd.corners[1] * H);
            const int x2 = static_cast<int>(cmd.corners[4] * W), y2 = static_cast<int>(cmd.corners[5] * H);
            const PG_Rect rect{std::min(x0, x2), std::min(y0, y2), std::max(x0, x2), std::max(y0, y2)};
            return ProcessCutByRect(orig, work, out, cmd.quality, cmd.color, rect);
        }
        case 4:
            if (cmd.splitMode == 0) return ProcessUnfold(orig, work, out, cmd.quality, cmd.color, cmd.fingerRemoval);
            {
                const std::string work2 = ostrix::JoinFolder(workFolder, ostrix::FileNamePart(cmd.fileName2));
                const bool inOrder = cmd.splitMode == 1;
                // The first half is the one that exists when a single page is found. In swapped
                // order that is fileName2, so the result must report that name and not fileName.
                const std::string& first = inOrder ? out : cmd.fileName2;
                bool onePage = false;
                const int ret = inOrder ? ProcessUnfoldTwoHalves(orig, work, work2, out, cmd.fileName2, cmd.quality,
                                                                 cmd.color, cmd.fingerRemoval, &onePage)
                                        : ProcessUnfoldTwoHalves(orig, work2, work, cmd.fileName2, out, cmd.quality,
                                                                 cmd.color, cmd.fingerRemoval, &onePage);
                if (onePage) *onlyPage = first;
                return ret;
            }
        default:
            // Any other type has no routine: it returns 0 and leaves the raw capture as the only
            // file written for it.
            return 0;
    }
}

void CDLL_Ostrix::RunCommand(CaptureCommand& cmd) {
    PageCutResult cut{};
    int error = 0;
    std::string onlyPage;
    if (cmd.mode == 0) {
        const int ret = ProcessCommand(cmd, &cut, &onlyPage);
        error = ret == 0 ? 0 : ostrix::ProcessError(ret);
    }
    // Room for two records is taken even when one is used; the count sent with the message says
    // how many are valid. The block is handed over with the message and not freed here.
    auto* records = static_cast<CamImageResult*>(VUT_Alloc(2 * sizeof(CamImageResult)));
    if (!records) {
        Log("process_proc, VUT_Alloc() error: Out Of Memory");
        return;
    }
    std::memset(records, 0, 2 * sizeof(CamImageResult));
    records[0].error = error;
    records[0].mode = cmd.mode;
    records[0].cut = cut;
    // When the split found one page, the single record names the file that was really written. A
    // Base64 grab leaves the name empty from the memset.
    if (cmd.mode == 0) CopyTextField(records[0].fileName, onlyPage.empty() ? cmd.fileName : onlyPage);
    int count = 1;
    // The second record repeats the error and cut of the first and differs in the file name alone.
    // It is also sent when the split failed, so the receiver gets a result for both requested
    // files.
    if (cmd.mode == 0 && cmd.splitMode != 0 && cmd.processType == 4 && onlyPage.empty()) {
        records[1] = records[0];
        CopyTextField(records[1].fileName, cmd.fileName2);
        count = 2;
    }
    Post(m_msgImage, reinterpret_cast<WPARAM>(records), static_cast<LPARAM>(count));
}
