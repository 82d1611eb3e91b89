#pragma once
// The device description files "DeviceSetting.xec" and "DeviceUILimit.xec":
// XML enciphered with AES-128-CBC, the 16-byte key also being the IV. The key
// is the installation's [Install] DeviceFileKey.
#include "core/PublicData.h"

#include <optional>
#include <string>
#include <vector>

// The deciphered XML text, or "" when the file cannot be opened.
std::string ReadEncryptedConfig(const std::string& path);
// Deciphers bytes with a key (first 16 bytes, zero-padded when shorter).
std::string DecipherDeviceConfig(const std::string& bytes, const std::string& key);
// Enciphers an XML text into the file format (zero-filled last block).
std::string EncipherDeviceConfig(const std::string& text, const std::string& key);

// Appends the records; the list's size after reading, or -1.
int ReadDeviceParam(const std::string& path, std::vector<CPublicData::DEVICE_PARAM>& list);
int ReadDeviceUILimit(const std::string& path, std::vector<CDeviceUILimit>& list);
// The same on deciphered text.
int ParseDeviceParam(const std::string& xml, std::vector<CPublicData::DEVICE_PARAM>& list);
int ParseDeviceUILimit(const std::string& xml, std::vector<CDeviceUILimit>& list);

// What one rule does to a window of skin file skinFile with model connected:
// nothing, or the function ("visible"/"enable") with the state to set.
struct DeviceRuleEffect {
    bool visible = false;  // true: visibility; false: enabled state
    bool state = false;
};
std::optional<DeviceRuleEffect> EvaluateDeviceUiRule(const CDeviceUILimit& rule, const std::string& skinFile,
                                                     const std::string& model);

// The first record whose ShowName equals the model code (exact).
const CPublicData::DEVICE_PARAM* FindDeviceByShowName(const std::vector<CPublicData::DEVICE_PARAM>& list,
                                                      const std::string& showName);
