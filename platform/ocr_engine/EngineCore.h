/*
 * Declares the objects that stand behind the engine's interfaces and the state they share with
 * documents. A document reads the multi-processing settings from the Engine and reports back what
 * it applied, which GetLastAppliedSettings can then return as text. TextLanguage carries one
 * language choice into recognition. The log functions are free functions, so code without an
 * Engine at hand can write to the log as well.
 */
#pragma once
// The engine's objects behind FREngine.h.
#include "platform/ocr_engine/EngineParams.h"
#include "platform/ocr_engine/FREngine.h"
#include "platform/ocr_engine/OcrModel.h"

#include <mutex>
#include <string>
#include <vector>

namespace fre {

class Engine;

// The engine log ("" path: off). Lines are "HH:MM:SS.mmm text".
void EngineLog(const std::string& text);
bool OpenEngineLog(const std::string& path, bool overwrite);
void CloseEngineLog();

class TextLanguage final : public RefCounted<ITextLanguage> {
public:
    TextLanguage(std::string names, std::string tesseract, std::string tag)
        : m_names(std::move(names)), m_tesseract(std::move(tesseract)), m_tag(std::move(tag)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetNames(std::string* names) override;
    // Process hands this string to Tesseract as its language list, while Tag() goes into the pages
    // as their language tag.
    const std::string& Tesseract() const { return m_tesseract; }
    const std::string& Tag() const { return m_tag; }

private:
    std::string m_names, m_tesseract, m_tag;
};

class Engine final : public RefCounted<IFREngine> {
public:
    explicit Engine(std::string tempFolder) : m_tempFolder(std::move(tempFolder)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT StartLogging(const char* path, VARIANT_BOOL overwrite) override;
    HRESULT StopLogging() override;
    HRESULT LoadPredefinedProfile(const char* name) override;
    HRESULT put_ParentWindow(std::int64_t window) override;
    HRESULT GetMultiProcessingParams(IParams** params) override;
    HRESULT CreateDocumentProcessingParams(IParams** params) override;
    HRESULT CreateLanguageDatabase(ILanguageDatabase** database) override;
    HRESULT CreatePrepareImageMode(IParams** mode) override;
    HRESULT CreateRTFExportParams(IParams** params) override;
    HRESULT CreateXLExportParams(IParams** params) override;
    HRESULT CreateTextExportParams(IParams** params) override;
    HRESULT CreatePDFExportParams(IParams** params) override;
    HRESULT CreateFRDocument(IFRDocument** document) override;
    HRESULT GetLastAppliedSettings(std::string* text) override;

    // For documents.
    Params* MultiProcessing();
    const std::string& Profile() const { return m_profile; }
    const std::string& TempFolder() const { return m_tempFolder; }
    // Process calls this before it adds its own settings; Export adds to the same list without
    // starting a new one.
    void BeginApplied();
    void AddApplied(const std::string& line);
    void AddApplied(const Params* params);

private:
    // Private, so code outside the class can neither delete an engine nor place one on the stack;
    // its lifetime follows the reference count.
    ~Engine() override;
    std::string m_tempFolder;
    std::string m_profile = "DocumentConversion_Accuracy";
    std::int64_t m_window = 0;
    Params* m_multiProcessing = nullptr;
    std::mutex m_appliedLock;
    std::vector<std::string> m_applied;
};

}  // namespace fre
