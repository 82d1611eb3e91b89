#pragma once
// The rules the main window's set-up applies to what it reads: the scan
// colour model, the stored storage folder, the storage message and the
// camera id of a device sold under another model's id.
#include <string>
#include <vector>

// "model_color" 1, "model_shading" 2, "model_seal" 3, "model_gray" 4,
// "model_throld" 5, "model_auto" 7 (there is no 6); any other name 1.
int ScanColorModeFromName(const std::string& name);
// The stored scan folder when it names an existing path, else current.
std::string ChooseScanStoragePath(const std::string& stored, const std::string& current);
// The message shown when no scan storage folder was usable: Chinese for
// "zho", English for every other language.
std::string StorageUnavailableText(const std::string& language);

// A camera alias of the installation: a connected device of model
// connectedModel drives an installation of model installedModel under
// cameraId. Empty fields: no alias.
struct CameraIdAlias {
    std::string installedModel;
    std::string connectedModel;
    std::string cameraId;
};
// The camera id after walking the connected models in order: the first
// equal to the installation's model keeps currentId; an alias's connected
// model first gives its id.
std::string CorrectCameraId(const std::vector<std::string>& connected, const std::string& model,
                            const CameraIdAlias& alias, const std::string& currentId);
