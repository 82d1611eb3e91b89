// The server's operations through the real algorithm library: any
// operation, parameter block and rectangle on small real pictures (a page
// photo, a 1x1 picture, a CMYK JPEG, a 16-bit PNG, a grey JPEG) must give a
// well-formed reply and never end the process.
//
// Input: byte 0 the operation (its value as sent), byte 1 the picture, then
// the rectangle (16 bytes) and the parameter block (88 bytes), both as
// sent on the pipe; missing bytes are zero.
#include "image_server/ImageProcessDispatch.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_folder;
std::vector<std::string> g_pictures;

void WriteBytes(const std::string& path, const unsigned char* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// A page as a camera sees it: a light sheet with print lines on a dark desk,
// slightly turned, with noise, as a JPEG.
std::string PagePhoto() {
    cv::Mat picture(240, 320, CV_8UC3, cv::Scalar(45, 40, 38));
    std::vector<cv::Point> sheet{{52, 22}, {276, 30}, {268, 222}, {44, 214}};
    cv::fillConvexPoly(picture, sheet, cv::Scalar(228, 232, 235));
    for (int y = 44; y < 200; y += 9) cv::line(picture, {66, y}, {250, y + 3}, cv::Scalar(60, 60, 60), 2);
    cv::Mat noise(picture.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
    picture += noise;
    const std::string path = g_folder + "/page.jpg";
    if (!cv::imwrite(path, picture)) std::abort();
    return path;
}

std::string CmykJpeg() {
    std::vector<unsigned char> cmyk(40 * 30 * 4);
    for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<unsigned char>(i * 7 % 251);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (!tj || tjCompress2(tj, cmyk.data(), 40, 0, 30, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0) != 0) std::abort();
    const std::string path = g_folder + "/cmyk.jpg";
    WriteBytes(path, out, size);
    tjFree(out);
    tjDestroy(tj);
    return path;
}

void MakePictures() {
    char folder[] = "/tmp/image-operations-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    g_folder = folder;
    g_pictures.push_back(PagePhoto());
    g_pictures.push_back(g_folder + "/one.png");
    if (!cv::imwrite(g_pictures.back(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(90, 120, 200)))) std::abort();
    g_pictures.push_back(CmykJpeg());
    g_pictures.push_back(g_folder + "/deep.png");
    cv::Mat deep(30, 40, CV_16UC3);
    cv::randu(deep, cv::Scalar::all(0), cv::Scalar::all(65535));
    if (!cv::imwrite(g_pictures.back(), deep)) std::abort();
    g_pictures.push_back(g_folder + "/grey.jpg");
    if (!cv::imwrite(g_pictures.back(), cv::Mat(24, 32, CV_8UC1, cv::Scalar(128)))) std::abort();
}

void SetPath(char16_t* field, std::size_t capacity, const std::string& path) {
    if (!SetPathField(field, capacity, path)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakePictures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t input[2 + sizeof(PG_Rect) + sizeof(ImageProcessParam)] = {};
    std::memcpy(input, data, std::min(size, sizeof input));

    ImageProcessRequest2Half request{};
    InitImageProcessRequest(request.base);
    request.base.nOp = static_cast<std::int8_t>(input[0]) % 6;
    const std::string& picture = g_pictures[input[1] % g_pictures.size()];
    std::memcpy(&request.base.rcCut, input + 2, sizeof(PG_Rect));
    std::memcpy(&request.base.param, input + 2 + sizeof(PG_Rect), sizeof(ImageProcessParam));
    SetPath(request.base.szSrcFile, kPathChars, picture);
    SetPath(request.base.szDstFile, kPathChars, g_folder + "/work.jpg");
    SetPath(request.base.szOutName, kOutNameChars, g_folder + "/out.jpg");
    SetPath(request.szDstFile1, kPathChars, g_folder + "/work1.jpg");
    SetPath(request.szDstFile2, kPathChars, g_folder + "/work2.jpg");
    SetPath(request.szOutName1, kOutNameChars, g_folder + "/out1.jpg");
    SetPath(request.szOutName2, kOutNameChars, g_folder + "/out2.jpg");
    const std::size_t length =
        request.base.nOp == OP_UnfoldPage2HalfByEdge ? sizeof request : sizeof(ImageProcessRequest);

    std::vector<std::uint8_t> reply;
    DispatchImageProcessRequest(reinterpret_cast<const std::uint8_t*>(&request), length, PagoraAlgorithms(), nullptr,
                                reply);
    if (reply.size() != sizeof(ImageProcessReply) && reply.size() != sizeof(ImageProcessReplyCut)) std::abort();
    if (std::memcmp(reply.data(), "[RE]", 4) != 0) std::abort();
    return 0;
}
