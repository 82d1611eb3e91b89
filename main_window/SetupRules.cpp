/*
 * Stateless rules that turn stored or detected set-up values into usable ones, each with a
 * fallback for input it can't use.
 */
#include "main_window/SetupRules.h"

#include "core/ColorMode.h"

#include <filesystem>

int ScanColorModeFromName(const std::string& name) {
    const std::optional<ColorMode> mode = ColorModeFromScanOption(name);
    // No match and Unchanged both become Color, so the result is never the Unchanged value.
    return ColorModeValue(mode && *mode != ColorMode::Unchanged ? *mode : ColorMode::Color);
}

std::string ChooseScanStoragePath(const std::string& stored, const std::string& current) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so current is
    // used then too.
    if (!stored.empty() && std::filesystem::exists(stored, ec)) return stored;
    return current;
}

std::string StorageUnavailableText(const std::string& language) {
    if (language == "zho") {
        return "系统默认扫描存储图片路径不可用，请在扫描预览窗口重新设置存储路径！";
    }
    return "The system default scan storage image path is not available, please reset the storage path in the scan "
           "preview window!";
}

std::string CorrectCameraId(const std::vector<std::string>& connected, const std::string& model,
                            const CameraIdAlias& alias, const std::string& currentId) {
    for (const std::string& device : connected) {
        // Tested before the alias, so an exact match listed earlier wins over a later alias
        // device.
        if (device == model) break;
        if (!alias.connectedModel.empty() && device == alias.connectedModel && model == alias.installedModel)
            return alias.cameraId;
    }
    return currentId;
}
