// Picture lists and the PDF builder of LibVIM (libHaru).
#include "platform/base/FileReplace.h"
#include "platform/base/JpegScan.h"
#include "platform/base/PdfJpegInfo.h"
#include "platform/base/PdfPageSide.h"
#include "platform/base/PictureDensity.h"
#include "platform/base/PictureOrientation.h"
#include "platform/base/WholePicture.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"

#include <hpdf.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// files is read and changed under lock, also when VIM_Pdf_Create copies it, so a list may be
// filled on one thread while another starts a PDF from it.
struct PictureList {
    std::mutex lock;
    std::vector<std::string> files;
};

// One PDF in the making. The list, target and settings are filled in before the worker starts and
// only read afterwards, so they need no lock; cancel is atomic because VIM_Pdf_Delete sets it
// while the worker reads it.
struct PdfBuilder {
    std::vector<std::string> files;
    std::string target;
    int quality = 100;
    VIM_PDF_CALLBACK callback = nullptr;
    void* context = nullptr;
    std::atomic<bool> cancel{false};
    std::thread worker;
};

// Does nothing on purpose: Build learns of a failure from libHaru's return values and from
// HPDF_GetError.
void HaruError(HPDF_STATUS, HPDF_STATUS, void*) {}

// The page's JPEG bytes: the file itself, or the picture encoded again.
// orientation gets the EXIF orientation the page shows the bytes by (1 for a
// picture encoded again: it is turned upright first).
int PageJpeg(const std::string& file, int quality, std::vector<unsigned char>* jpeg, int* dpiX, int* dpiY,
             int* orientation) {
    // In one read: a stream iterator takes its bytes one by one.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return VIM_ERR_READ;
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which the cast below would turn into a huge size.
    if (size < 0) return VIM_ERR_READ;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return VIM_ERR_READ;
    // Reading zero bytes succeeds, so an empty file gets this far and has to be refused here.
    if (bytes.empty()) return VIM_ERR_FILE_TYPE;
    const bool isJpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    // A JPEG cut short would become a page with a grey or broken end, one
    // of samples a PDF does not carry (12 bits) a blank page.
    if (isJpeg && yp::base::CheckJpegCompleteness(bytes.data(), bytes.size()) != yp::base::JpegCompleteness::Whole)
        return VIM_ERR_DECODE;
    yp::base::PdfJpegInfo info;
    // Checked at every quality, so a JPEG a PDF cannot embed is refused even where it would be
    // encoded again below.
    if (isJpeg && (!yp::base::ReadPdfJpegInfo(bytes.data(), bytes.size(), &info) || !yp::base::PdfCanEmbedJpeg(info)))
        return VIM_ERR_FILE_TYPE;
    // The picture's own resolution, JPEG or PNG (96 when none is stated).
    const yp::base::PictureDensity density = yp::base::ReadPictureDensity(bytes.data(), bytes.size());
    *dpiX = density.Stated() ? density.xDpi : yp::base::kDefaultDpi;
    *dpiY = density.Stated() ? density.yDpi : yp::base::kDefaultDpi;
    *orientation = isJpeg ? yp::base::JpegOrientation(bytes.data(), bytes.size()) : 1;
    // The bytes go out with their EXIF orientation still to be applied; Build does that through
    // the page matrix. Pictures of other formats are encoded again, at quality 100 too.
    if (isJpeg && quality >= 100) {
        *jpeg = std::move(bytes);
        return VIM_OK;
    }
    // The decoder must leave the orientation alone, or TurnUpright would turn the picture a second
    // time.
    cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    if (picture.empty()) return VIM_ERR_FILE_TYPE;
    yp::base::TurnUpright(picture, *orientation);
    *orientation = 1;
    if (!cv::imencode(".jpg", picture, *jpeg, {cv::IMWRITE_JPEG_QUALITY, quality < 1 ? 1 : quality}))
        return VIM_ERR_MEMORY;
    return VIM_OK;
}

// The same, with whatever the decoders throw turned into an error.
int PageJpegSafely(const std::string& file, int quality, std::vector<unsigned char>* jpeg, int* dpiX, int* dpiY,
                   int* orientation) {
    // bad_alloc has to be caught first, since the catch-all would report it as a wrong file type.
    try {
        return PageJpeg(file, quality, jpeg, dpiX, dpiY, orientation);
    } catch (const std::bad_alloc&) {
        return VIM_ERR_MEMORY;
    } catch (...) {
        return VIM_ERR_FILE_TYPE;
    }
}

// Collects all pages in one document in memory and writes the target only after the last page
// succeeded, so a failure or a cancel on the way never touches the file. *pages counts the pages
// finished so far and keeps that count on an error; the caller resets it.
int Build(PdfBuilder* b, int* pages) {
    // HPDF_Doc is itself a pointer type, hence remove_pointer_t. The deleter frees the document on
    // each return and when something throws.
    const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, void (*)(HPDF_Doc)> doc(HPDF_New(HaruError, nullptr),
                                                                                   [](HPDF_Doc d) { HPDF_Free(d); });
    HPDF_Doc pdf = doc.get();
    if (!pdf) return VIM_ERR_MEMORY;
    int error = VIM_OK;
    for (const std::string& file : b->files) {
        // Looked at once per picture: a picture already begun is finished first, and the save
        // after the loop is not interrupted.
        if (b->cancel) {
            error = VIM_ERR_CANCELLED;
            break;
        }
        std::vector<unsigned char> jpeg;
        int dpiX = 96, dpiY = 96, orientation = 1;
        error = PageJpegSafely(file, b->quality, &jpeg, &dpiX, &dpiY, &orientation);
        if (error) break;
        HPDF_Image image = HPDF_LoadJpegImageFromMem(pdf, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
        if (!image) {
            error = VIM_ERR_FILE_TYPE;
            break;
        }
        // The page holds the picture as shown: its bytes drawn turned by the tag.
        int shownW = 0, shownH = 0;
        yp::base::ShownSize(orientation, static_cast<int>(HPDF_Image_GetWidth(image)),
                            static_cast<int>(HPDF_Image_GetHeight(image)), &shownW, &shownH);
        // A PDF point is 1/72 inch: 600 pixels at 300 dpi give 600 * 72 / 300 = 144 points.
        const float w = static_cast<float>(shownW) * 72.0f / static_cast<float>(dpiX);
        const float h = static_cast<float>(shownH) * 72.0f / static_cast<float>(dpiY);
        double m[6];
        yp::base::PdfUprightMatrix(orientation, 0, 0, w, h, m);
        // One pixel at 96 dpi is 0.75 points, too narrow for a page, and fails the whole list.
        if (!yp::base::PdfPageSidesFit(w, h)) {
            error = VIM_ERR_FAILED;
            break;
        }
        HPDF_Page page = HPDF_AddPage(pdf);
        // A PDF image fills a square of 1 x 1 units, so the matrix has to bring both its size and
        // its turn. It must be set before the image is drawn, and the save and restore around it
        // keep it from outlasting the drawing.
        if (!page || HPDF_Page_SetWidth(page, w) != HPDF_OK || HPDF_Page_SetHeight(page, h) != HPDF_OK ||
            HPDF_Page_GSave(page) != HPDF_OK ||
            HPDF_Page_Concat(page, static_cast<HPDF_REAL>(m[0]), static_cast<HPDF_REAL>(m[1]),
                             static_cast<HPDF_REAL>(m[2]), static_cast<HPDF_REAL>(m[3]), static_cast<HPDF_REAL>(m[4]),
                             static_cast<HPDF_REAL>(m[5])) != HPDF_OK ||
            HPDF_Page_ExecuteXObject(page, image) != HPDF_OK || HPDF_Page_GRestore(page) != HPDF_OK ||
            HPDF_GetError(pdf) != HPDF_OK) {
            error = VIM_ERR_FAILED;
            break;
        }
        ++*pages;
    }
    // An empty list never enters the loop and ends here as a parameter error instead of a PDF
    // without pages.
    if (!error && *pages == 0) error = VIM_ERR_PARAM;
    if (!error) {
        // libHaru saves under the temporary name it is given, not under the target's; a failed
        // save or a failed replacement both end as VIM_ERR_WRITE.
        if (!yp::base::ReplaceFileFrom(
                b->target, [&](const std::string& temp) { return HPDF_SaveToFile(pdf, temp.c_str()) == HPDF_OK; }))
            error = VIM_ERR_WRITE;
    }
    return error;
}

}  // namespace

void* VIM_List_Create() { return new (std::nothrow) PictureList; }

// Only asks whether the path is a regular file. Its contents are first read by the builder, so a
// text file is accepted here and fails the PDF later. A file added twice gives two pages.
int VIM_List_Add(void* list, const char* file) {
    auto* l = static_cast<PictureList*>(list);
    if (!l || !file || !*file) return VIM_ERR_PARAM;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return VIM_ERR_PARAM;
    std::lock_guard g(l->lock);
    try {
        l->files.emplace_back(file);
    } catch (...) {
        return VIM_ERR_MEMORY;
    }
    return VIM_OK;
}

int VIM_List_Count(void* list, int* count) {
    auto* l = static_cast<PictureList*>(list);
    if (!l || !count) return VIM_ERR_PARAM;
    std::lock_guard g(l->lock);
    *count = static_cast<int>(l->files.size());
    return VIM_OK;
}

int VIM_List_Clear(void* list) {
    auto* l = static_cast<PictureList*>(list);
    if (!l) return VIM_ERR_PARAM;
    std::lock_guard g(l->lock);
    l->files.clear();
    return VIM_OK;
}

// Takes no lock, so no other thread may still be using the list. Builders made from it are
// unaffected, as they hold their own copy.
int VIM_List_Delete(void* list) {
    if (!list) return VIM_ERR_PARAM;
    delete static_cast<PictureList*>(list);
    return VIM_OK;
}

// Returns at once; the work and the callback run on the builder's own thread, and the callback may
// even come before this returns. A null result means that no callback will come. Otherwise the
// caller owes a VIM_Pdf_Delete, also after the callback has run.
void* VIM_Pdf_Create(void* image, void* list, const char* file, int quality, VIM_PDF_CALLBACK callback, void* context) {
    auto* l = static_cast<PictureList*>(list);
    if (!image || !l || !file || !*file) return nullptr;
    auto* b = new (std::nothrow) PdfBuilder;
    if (!b) return nullptr;
    {
        // The lock is held for the copy only. Later changes to the list do not reach this builder.
        std::lock_guard g(l->lock);
        b->files = l->files;
    }
    b->target = file;
    b->quality = quality;
    b->callback = callback;
    b->context = context;
    try {
        b->worker = std::thread([b] {
            int pages = 0;
            int error = VIM_ERR_FAILED;
            try {
                error = Build(b, &pages);
            } catch (const std::bad_alloc&) {
                error = VIM_ERR_MEMORY;
            } catch (...) {
                error = VIM_ERR_FAILED;
            }
            // With a good picture before a broken one Build leaves 1 here, but a failed PDF has no
            // pages to report.
            if (error) pages = 0;
            try {
                if (b->callback) b->callback(error, b->target.c_str(), pages, b->context);
            } catch (...) {  // nothing may leave the builder's thread
            }
        });
    } catch (...) {
        delete b;
        return nullptr;
    }
    return b;
}

// Blocks until the picture in hand and the callback are done, so context must live until this
// returns. Not to be called from the callback, where the thread would join itself.
int VIM_Pdf_Delete(void* builder) {
    auto* b = static_cast<PdfBuilder*>(builder);
    if (!b) return VIM_ERR_PARAM;
    b->cancel = true;
    // The worker reads *b until its last step, so the join has to come before the delete.
    if (b->worker.joinable()) b->worker.join();
    delete b;
    return VIM_OK;
}
