/*
 * Turns recordings cut off by a killed program into finished files and queues their paths for one
 * later pick-up. RecoverRecordings first collects the candidates, filtering by name and then by
 * content, and only then hands each to VRE_Recover. Finished paths go both to the caller and into
 * a list guarded by a mutex, which TakeRecoveredRecordings empties, so the two may run on
 * different threads.
 */
#include "core/startup/RecordingRecovery.h"

#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "platform/camera_sdk/LibVRE.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::mutex g_recoveredLock;
std::vector<std::string> g_recovered;

// "<prefix>YYYY_MM_DD_HH_MM_SS[(n)].mp4.part": the names the scan window and
// the presenter give their recordings, with the recorder's ".part".
bool IsRecordingPartName(const std::string& name) {
    // The whole name must match, though the prefix may be empty:
    // "A2024_01_05_09_30_00(2).mp4.part" passes with 2024, five two-digit groups and the optional
    // "(2)".
    static const std::regex pattern(R"(.*\d{4}(_\d{2}){5}(\(\d+\))?\.[mM][pP]4\.part)");
    return std::regex_match(name, pattern);
}

// The recorder's own file: empty (killed before its header was written) or a
// fragmented MP4 (its index in fragments, announced by "mvex" in the header).
bool HoldsRecorderFile(const fs::path& path) {
    std::error_code ec;
    if (fs::file_size(path, ec) == 0 && !ec) return true;
    std::ifstream in(path, std::ios::binary);
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Trimmed to the bytes really read, so a short file is not judged on padding.
    head.resize(static_cast<std::size_t>(in.gcount()));
    // The size test comes first because compare throws when its start lies past the end.
    return head.size() >= 8 && head.compare(4, 4, "ftyp") == 0 && head.find("mvex") != std::string::npos;
}

}  // namespace

std::vector<std::string> RecoverRecordings(const std::string& folder) {
    std::vector<fs::path> parts;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && IsRecordingPartName(it->path().filename().string()) &&
            HoldsRecorderFile(it->path()))
            parts.push_back(it->path());
    }
    // Sorting makes the order of recovery, and so of the returned list, independent of the
    // directory's own order.
    std::sort(parts.begin(), parts.end());
    std::vector<std::string> made;
    for (const fs::path& part : parts) {
        // For "A.mp4.part" the stem is "A.mp4"; splitting that again gives "A" and ".mp4" for the
        // unique name.
        const fs::path name = part.parent_path() / part.stem();  // NAME.mp4
        const std::string target =
            CPublicData::MakeUniqueFileName((name.parent_path() / name.stem()).string(), name.extension().string());
        const int rc = VRE_Recover(part.c_str(), target.c_str());
        if (rc == VRE_OK) {
            LOG_INFO("The recording a stopped program left is recovered: %s", target.c_str());
            made.push_back(target);
        } else if (rc == VRE_ERR_EMPTY) {
            LOG_INFO("The recording a stopped program left holds no frame and is removed: %s", part.c_str());
        } else {
            LOG_ERROR("The recording a stopped program left cannot be recovered (%s): %s", VRE_GetErrorStr(rc),
                      part.c_str());
        }
    }
    // Locked only after the recoveries, so a caller taking the list never waits for them.
    std::lock_guard<std::mutex> hold(g_recoveredLock);
    g_recovered.insert(g_recovered.end(), made.begin(), made.end());
    return made;
}

std::vector<std::string> TakeRecoveredRecordings() {
    std::lock_guard<std::mutex> hold(g_recoveredLock);
    return std::exchange(g_recovered, {});
}
