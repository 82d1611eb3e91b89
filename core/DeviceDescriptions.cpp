#include "core/DeviceDescriptions.h"

#include "core/InstallSettings.h"
#include "core/LogWriter.h"
#include "core/TextConvert.h"

#include <openssl/evp.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr std::size_t kBlock = 16;

std::string KeyBytes(const std::string& key) {
    std::string k = key.substr(0, kBlock);
    k.resize(kBlock, '\0');
    return k;
}

std::string RunCipher(const std::string& in, const std::string& key, bool encrypt) {
    const std::string k = KeyBytes(key);
    const auto* kb = reinterpret_cast<const unsigned char*>(k.data());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out(in.size() + kBlock, '\0');
    int n1 = 0, n2 = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kb, kb, encrypt ? 1 : 0) != 1) return {};
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1) {
        return {};
    }
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

std::string Attr(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? AnsiToUnicode(v) : std::string();
}

// Leading white space, an optional sign, digits up to the first other character.
std::int32_t IntAttr(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? static_cast<std::int32_t>(std::strtol(v, nullptr, 10)) : 0;
}

const tinyxml2::XMLElement* FirstItem(tinyxml2::XMLDocument& doc, const std::string& xml, const char* root,
                                      const char* first, const char* reader) {
    if (xml.empty()) return nullptr;
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
        g_LogWriter.Error("[%s--%d]XMLDocument: Parse Error %s", reader, __LINE__, doc.ErrorStr());
        return nullptr;
    }
    const tinyxml2::XMLElement* r = doc.FirstChildElement(root);
    const tinyxml2::XMLElement* f = r ? r->FirstChildElement(first) : nullptr;
    if (!f) g_LogWriter.Error("[%s--%d]FirstChildElement(\"SubType\") %s", reader, __LINE__, doc.ErrorStr());
    return f;
}

}  // namespace

std::string DecipherDeviceConfig(const std::string& bytes, const std::string& key) {
    std::string in = bytes;
    in.resize((in.size() + kBlock - 1) / kBlock * kBlock, '\0');
    std::string plain = RunCipher(in, key, false);
    std::size_t start = plain.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::size_t end = plain.find('\0', start);
    return plain.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string EncipherDeviceConfig(const std::string& text, const std::string& key) {
    std::string in = text;
    in.resize((in.size() / kBlock + 1) * kBlock, '\0');
    return RunCipher(in, key, true);
}

std::string ReadEncryptedConfig(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::ostringstream ss;
    ss << f.rdbuf();
    return DecipherDeviceConfig(ss.str(), InstallSetting("DeviceFileKey"));
}

int ParseDeviceParam(const std::string& xml, std::vector<CPublicData::DEVICE_PARAM>& list) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* e = FirstItem(doc, xml, "Device", "SubType", "ReadDeviceParam");
    if (!e) return -1;
    for (; e; e = e->NextSiblingElement()) {
        CPublicData::DEVICE_PARAM d;
        d.name = CutToChars(Attr(e, "name"), 49);
        d.pid = CutToChars(Attr(e, "pid"), 9);
        d.vid = CutToChars(Attr(e, "vid"), 9);
        d.audioName = CutToChars(Attr(e, "audioName"), 259);
        d.ShowName = CutToChars(Attr(e, "ShowName"), 259);
        d.Resolution = IntAttr(e, "Resolution");
        d.VideoWidth = IntAttr(e, "VideoWidth");
        d.VideoHeight = IntAttr(e, "VideoHeight");
        d.autoCut = IntAttr(e, "autoCut");
        list.push_back(std::move(d));
    }
    return static_cast<int>(list.size());
}

int ParseDeviceUILimit(const std::string& xml, std::vector<CDeviceUILimit>& list) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* e = FirstItem(doc, xml, "root", "Setting", "ReadDeviceUILimit");
    if (!e) return -1;
    for (; e; e = e->NextSiblingElement()) {
        CDeviceUILimit rule;
        rule.name = Attr(e, "name");
        rule.function = Attr(e, "function");
        rule.value = Attr(e, "value");
        for (auto* f = e->FirstChildElement("FileName"); f; f = f->NextSiblingElement("FileName")) {
            rule.FileNames.push_back(Attr(f, "name"));
        }
        for (auto* d = e->FirstChildElement("DeviceID"); d; d = d->NextSiblingElement("DeviceID")) {
            rule.DeviceIDs.push_back(Attr(d, "ID"));
        }
        list.push_back(std::move(rule));
    }
    return static_cast<int>(list.size());
}

int ReadDeviceParam(const std::string& path, std::vector<CPublicData::DEVICE_PARAM>& list) {
    return ParseDeviceParam(ReadEncryptedConfig(path), list);
}

int ReadDeviceUILimit(const std::string& path, std::vector<CDeviceUILimit>& list) {
    return ParseDeviceUILimit(ReadEncryptedConfig(path), list);
}

std::optional<DeviceRuleEffect> EvaluateDeviceUiRule(const CDeviceUILimit& rule, const std::string& skinFile,
                                                     const std::string& model) {
    bool applies = false;
    for (const std::string& f : rule.FileNames) applies = applies || f == skinFile;
    if (!applies) return std::nullopt;
    bool listed = false;
    for (const std::string& id : rule.DeviceIDs) listed = listed || id == model;
    const bool state = rule.value == "true" ? listed : !listed;
    if (rule.function == "visible") return DeviceRuleEffect{true, state};
    if (rule.function == "enable") return DeviceRuleEffect{false, state};
    return std::nullopt;
}

const CPublicData::DEVICE_PARAM* FindDeviceByShowName(const std::vector<CPublicData::DEVICE_PARAM>& list,
                                                      const std::string& showName) {
    for (const auto& d : list) {
        if (d.ShowName == showName) return &d;
    }
    return nullptr;
}
