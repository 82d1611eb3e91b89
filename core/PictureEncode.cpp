/*
 * Replaces a file with an encoded picture by one of two routes. A JPEG of 8-bit grey or BGR
 * samples with no parameter but quality goes to StreamJpeg, where libjpeg fills a FileSink buffer
 * that goes to the temporary file whenever it is full; other pictures are encoded in memory first.
 * Library errors and failed writes both jump back into EncodeInto, whose false result makes
 * StreamJpeg abort the replacement instead of committing it.
 */
#include "core/PictureEncode.h"

#include "core/JpegErrorTrap.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/base/FileReplace.h"
#include "platform/base/PictureDensity.h"

#include <jerror.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kChunk = std::size_t(256) << 10;
constexpr std::size_t kWritebackEvery = std::size_t(1) << 20;
constexpr int kDefaultQuality = 95;  // the image library's

// The encoder's output, written into the temporary file chunk by chunk.
struct FileSink {
    // Must stay the first member: libjpeg holds only a pointer to mgr, and the callbacks cast it
    // back to the whole FileSink.
    jpeg_destination_mgr mgr{};
    yp::base::FileReplace* file = nullptr;
    JOCTET buffer[kChunk];
};

void StartSink(j_compress_ptr cinfo) {
    auto* sink = reinterpret_cast<FileSink*>(cinfo->dest);
    sink->mgr.next_output_byte = sink->buffer;
    sink->mgr.free_in_buffer = kChunk;
}

// libjpeg calls this when the buffer is full and expects all kChunk bytes to go out, whatever
// free_in_buffer says. A failed write does not return from here: ERREXIT jumps to the setjmp in
// EncodeInto.
boolean FlushSink(j_compress_ptr cinfo) {
    auto* sink = reinterpret_cast<FileSink*>(cinfo->dest);
    if (!sink->file->Write(sink->buffer, kChunk)) ERREXIT(cinfo, JERR_FILE_WRITE);
    StartSink(cinfo);
    return TRUE;
}

void EndSink(j_compress_ptr cinfo) {
    auto* sink = reinterpret_cast<FileSink*>(cinfo->dest);
    // Only the used part is left: 600 KiB of output makes two full flushes and then 88 KiB here.
    if (!sink->file->Write(sink->buffer, kChunk - sink->mgr.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

bool IsJpegExtension(std::string ext) {
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe";
}

// The quality the parameters ask for (the image library's default and
// clamping); false when they ask for anything else.
bool QualityOnly(const std::vector<int>& params, int* quality) {
    *quality = kDefaultQuality;
    // The last quality given wins, and 150 becomes 100. An odd number of values fails at the end
    // even if its pairs were fine.
    for (std::size_t i = 0; i + 1 < params.size(); i += 2) {
        if (params[i] != cv::IMWRITE_JPEG_QUALITY) return false;
        *quality = std::clamp(params[i + 1], 0, 100);
    }
    return params.size() % 2 == 0;
}

// Encodes into the open temporary file; false (the message logged) on a
// library or write failure.
bool EncodeInto(yp::base::FileReplace& file, const cv::Mat& picture, int quality, int dpi) {
    jpeg_compress_struct cinfo{};
    JpegErrorTrap trap;
    auto sink = std::make_unique<FileSink>();
    sink->file = &file;
    sink->mgr.init_destination = StartSink;
    sink->mgr.empty_output_buffer = FlushSink;
    sink->mgr.term_destination = EndSink;
    cinfo.err = ArmJpegErrorTrap(trap);
    // Objects with destructors must be built before this point, because a jump back here would not
    // run the destructors of later ones.
    if (setjmp(trap.jump)) {
        LOG_ERROR("jpeg_compress!------ErrMsg = %s", trap.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // Has to follow jpeg_create_compress, which clears the structure except for the error handler
    // and client data.
    cinfo.dest = &sink->mgr;
    cinfo.image_width = static_cast<JDIMENSION>(picture.cols);
    cinfo.image_height = static_cast<JDIMENSION>(picture.rows);
    cinfo.input_components = picture.channels();
    cinfo.in_color_space = picture.channels() == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (dpi >= 1) {
        // Follows jpeg_set_defaults, which resets the density. The fields hold 16 bits, so a bare
        // cast would turn 70000 into 4464.
        const int clamped = yp::base::ClampDpi(dpi);
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(clamped);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Asking for each row's address lets a view into a wider picture work, as its rows are not
        // adjacent in memory.
        JSAMPROW row = const_cast<JSAMPROW>(picture.ptr<JSAMPLE>(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool StreamJpeg(const std::string& path, const cv::Mat& picture, int quality, int dpi) {
    yp::base::FileReplace file;
    if (!file.Open(path)) return false;
    file.SetEarlyWriteback(kWritebackEvery);
    if (!EncodeInto(file, picture, quality, dpi)) {
        file.Abort();
        return false;
    }
    return file.Commit();
}

}  // namespace

bool WritePictureAtomically(const std::string& path, const cv::Mat& picture, const std::vector<int>& params, int dpi) {
    if (picture.empty()) return false;
    const std::string ext = CPublicData::GetFileExt(path);
    int quality = kDefaultQuality;
    if (IsJpegExtension(ext) && picture.depth() == CV_8U && (picture.channels() == 1 || picture.channels() == 3) &&
        QualityOnly(params, &quality))
        return StreamJpeg(path, picture, quality, dpi);
    std::vector<unsigned char> encoded;
    return cv::imencode(ext, picture, encoded, params) && WriteJpegAtomically(path, std::move(encoded), dpi);
}
