#pragma once
// The OCR engine as its callers see it: a module loaded at run time from the
// program folder's "Bin/" (libFREngine.so), two functions taken by name and
// COM-shaped objects behind them. Every call returns an HRESULT; a failing
// call leaves its description for GetEngineErrorInfo on the calling thread.
//
// Objects are reference counted (AddRef/Release); a Create* call hands out one
// reference. Parameter objects take their settings by name (see README.md in
// this folder for the names, values and what they do).
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>

using REFIID = const GUID&;

inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// File could not be opened, read or written.
inline constexpr HRESULT E_ENGINE_FILE = static_cast<HRESULT>(0x80070002u);
// Recognition data of a chosen language is missing.
inline constexpr HRESULT E_ENGINE_LANGUAGE = static_cast<HRESULT>(0x80041001u);

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IFRDocumentEvents = {
    0x12001040, 0x0000, 0x1056, {0x97, 0x6E, 0x00, 0x80, 0x48, 0xD5, 0x3A, 0xE3}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// A parameter object: named integer, boolean and object settings and named
// sub-objects. An unknown name fails with E_INVALIDARG.
struct IParams : IUnknown {
    virtual HRESULT GetSubObject(const char* name, IParams** object) = 0;
    virtual HRESULT SetInt(const char* name, int value) = 0;
    virtual HRESULT GetInt(const char* name, int* value) = 0;
    virtual HRESULT SetBool(const char* name, VARIANT_BOOL value) = 0;
    virtual HRESULT GetBool(const char* name, VARIANT_BOOL* value) = 0;
    virtual HRESULT SetObject(const char* name, IUnknown* value) = 0;

protected:
    ~IParams() = default;
};

// A recognition language (opaque to callers).
struct ITextLanguage : IUnknown {
    // The engine names it was made of, joined by ",".
    virtual HRESULT GetNames(std::string* names) = 0;

protected:
    ~ITextLanguage() = default;
};

struct ILanguageDatabase : IUnknown {
    // names: engine language names joined by ","; empty items are skipped.
    // Fails with E_ENGINE_LANGUAGE (description names what is missing) when
    // a name is unknown, no name is given, or its recognition data is not
    // installed.
    virtual HRESULT CreateCompoundTextLanguage(const char* names, ITextLanguage** language) = 0;

protected:
    ~ILanguageDatabase() = default;
};

struct IFRDocument;

// Stage codes of OnPageProcessed.
inline constexpr int PPS_ImagePrepared = 0;  // the page's picture is loaded and prepared
inline constexpr int PPS_Recognized = 3;     // the page is recognised
inline constexpr int PPS_Synthesized = 4;    // the page's layout is analysed for synthesis
inline constexpr int PPS_Exported = 5;       // the page is written to the output

// The document's event sink (interface IID_IFRDocumentEvents). Events arrive on
// the thread that called Process or Export; E_ABORT from OnPageProcessed, or
// a cancel flag set to VARIANT_TRUE, stops that call with E_ABORT.
struct IFRDocumentEvents : IUnknown {
    virtual HRESULT OnProgress(IFRDocument* sender, int percentage, VARIANT_BOOL* cancel) = 0;
    virtual HRESULT OnWarning(IFRDocument* sender, int index, const char* tip, VARIANT_BOOL* cancel) = 0;
    virtual HRESULT OnPageProcessed(IFRDocument* sender, int pageIndex, int stage) = 0;

protected:
    ~IFRDocumentEvents() = default;
};

// Export format codes.
inline constexpr int FEF_RTF = 0;
inline constexpr int FEF_XLS = 3;
inline constexpr int FEF_PDF = 4;
inline constexpr int FEF_TextUnicodeDefaults = 6;
inline constexpr int FEF_DOCX = 8;
inline constexpr int FEF_XLSX = 9;

struct IFRDocument : IUnknown {
    // Connection point of the events: iid must be IID_IFRDocumentEvents and
    // the sink must answer it through QueryInterface.
    virtual HRESULT Advise(REFIID iid, IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    // Adds every page of a picture file (JPEG, PNG, BMP, TIFF with all its
    // pages). pageIndices must be null (all pages).
    virtual HRESULT AddImageFile(const char* path, IParams* prepareImageMode, const void* pageIndices) = 0;
    virtual HRESULT Process(IParams* documentProcessingParams) = 0;
    // Writes the output through a temporary file that replaces path only when
    // complete; a failed or cancelled export leaves no file behind.
    virtual HRESULT Export(const char* path, int format, IParams* exportParams) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetPageCount(int* count) = 0;

protected:
    ~IFRDocument() = default;
};

struct IFREngine : IUnknown {
    virtual HRESULT StartLogging(const char* path, VARIANT_BOOL overwrite) = 0;
    virtual HRESULT StopLogging() = 0;
    // "BookArchiving_Accuracy" or "DocumentConversion_Accuracy".
    virtual HRESULT LoadPredefinedProfile(const char* name) = 0;
    virtual HRESULT put_ParentWindow(std::int64_t window) = 0;
    // Engine-wide settings (MultiProcessingParams).
    virtual HRESULT GetMultiProcessingParams(IParams** params) = 0;

    virtual HRESULT CreateDocumentProcessingParams(IParams** params) = 0;
    virtual HRESULT CreateLanguageDatabase(ILanguageDatabase** database) = 0;
    virtual HRESULT CreatePrepareImageMode(IParams** mode) = 0;
    virtual HRESULT CreateRTFExportParams(IParams** params) = 0;
    virtual HRESULT CreateXLExportParams(IParams** params) = 0;
    virtual HRESULT CreateTextExportParams(IParams** params) = 0;
    virtual HRESULT CreatePDFExportParams(IParams** params) = 0;
    virtual HRESULT CreateFRDocument(IFRDocument** document) = 0;

    // "Object.Setting=value" lines of every setting the last Process and
    // Export of this engine applied, in the order they were applied.
    virtual HRESULT GetLastAppliedSettings(std::string* text) = 0;

protected:
    ~IFREngine() = default;
};

// Exported by the module (extern "C"), looked up by name:
//   HRESULT InitializeEngine(const char* licence, const char* tempFolder, int flags, IFREngine** engine)
//   HRESULT DeinitializeEngine()
//   const char* GetEngineErrorInfo()  -- the calling thread's last error text ("" when none)
using InitializeEngineFunc = HRESULT (*)(const char* licence, const char* tempFolder, int flags, IFREngine** engine);
using DeinitializeEngineFunc = HRESULT (*)();
using GetEngineErrorInfoFunc = const char* (*)();

// The module's file name inside the program folder.
inline constexpr const char* kEngineModuleRelativePath = "Bin/libFREngine.so";

// Holds one reference of an engine object and releases it when it goes.
template <class T>
class EngineRef {
public:
    EngineRef() = default;
    EngineRef(const EngineRef&) = delete;
    EngineRef& operator=(const EngineRef&) = delete;
    ~EngineRef() {
        if (m_p) m_p->Release();
    }
    T** operator&() { return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
