// The module's exports and the engine object.
#include "platform/base/LogFile.h"
#include "platform/ocr_engine/EngineCore.h"
#include "platform/ocr_engine/EngineError.h"
#include "platform/ocr_engine/EngineLanguages.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fre {
namespace {

yp::base::LogFile g_log;
// Guards g_engine while the engine is set up or torn down, so two threads cannot both find it null
// and create one each.
std::mutex g_engineLock;
// Null means not initialised. Otherwise the module holds a reference of its own here, besides the
// one given to the caller.
Engine* g_engine = nullptr;

// Holds no state: each text language is resolved against the data folder at the time of the call,
// so newly installed data is found without a new database object.
class LanguageDatabase final : public RefCounted<ILanguageDatabase> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Absent data shows up here, before any page is recognised, because the names are resolved
    // against the disk before the object is made. On failure *language stays null, and the reason
    // goes both to the log and to the thread's error text.
    HRESULT CreateCompoundTextLanguage(const char* names, ITextLanguage** language) override {
        if (!language) return E_POINTER;
        *language = nullptr;
        std::string tesseract, tag, error;
        if (!ResolveLanguages(names ? names : "", DefaultDataFolder(), &tesseract, &tag, &error)) {
            EngineLog("CreateCompoundTextLanguage(" + std::string(names ? names : "") + "): " + error);
            return Fail(E_ENGINE_LANGUAGE, error);
        }
        // names cannot be null here: null was passed on as empty text, which ResolveLanguages
        // refuses.
        EngineLog("Text language " + std::string(names) + " -> " + tesseract);
        *language = new TextLanguage(names, tesseract, tag);
        return S_OK;
    }
};

// Gives the new object's first reference to the caller, hence no AddRef. Callers holding a Params
// name T explicitly, as in HandOut<IParams>, because the two arguments would otherwise lead to
// different types for T.
template <class T>
HRESULT HandOut(T* object, T** out) {
    if (!out) {
        // Nobody else holds the new object, so without this Release it would leak.
        object->Release();
        return E_POINTER;
    }
    *out = object;
    return S_OK;
}

}  // namespace

// Writes lines such as "09:05:07.042 Profile ...". The text goes in as an argument and not as the
// format, so percent signs in paths or names are printed as they are.
void EngineLog(const std::string& text) {
    const yp::base::LocalTime now = yp::base::LocalNow();
    g_log.WriteLineF("%02d:%02d:%02d.%03d %s", now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, now.millis, text.c_str());
}

bool OpenEngineLog(const std::string& path, bool overwrite) { return g_log.Open(path, overwrite); }

void CloseEngineLog() { g_log.Close(); }

HRESULT TextLanguage::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TextLanguage::GetNames(std::string* names) {
    if (!names) return E_POINTER;
    *names = m_names;
    return S_OK;
}

// The object is made on first use, so it is null if nobody asked for it.
Engine::~Engine() {
    if (m_multiProcessing) m_multiProcessing->Release();
}

HRESULT Engine::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The log belongs to the module and not to this engine object. Any overwrite value other than
// VARIANT_FALSE counts as true.
HRESULT Engine::StartLogging(const char* path, VARIANT_BOOL overwrite) {
    if (!path || !*path) return Fail(E_INVALIDARG, "no log file given");
    if (!OpenEngineLog(path, overwrite != VARIANT_FALSE))
        return Fail(E_ENGINE_FILE, std::string("cannot open ") + path);
    EngineLog("Logging started; temporary folder \"" + m_tempFolder + "\"");
    return S_OK;
}

HRESULT Engine::StopLogging() {
    CloseEngineLog();
    return S_OK;
}

// Stores the name only. The profile takes effect when CreateDocumentProcessingParams is next
// called; parameter objects handed out earlier keep their values. An unknown name leaves the
// current profile in place.
HRESULT Engine::LoadPredefinedProfile(const char* name) {
    std::string profile = name ? name : "";
    if (profile != "BookArchiving_Accuracy" && profile != "DocumentConversion_Accuracy")
        return Fail(E_INVALIDARG, "unknown profile " + profile);
    m_profile = profile;
    EngineLog("Profile " + profile);
    return S_OK;
}

HRESULT Engine::put_ParentWindow(std::int64_t window) {
    m_window = window;
    return S_OK;
}

// Made on first use and then kept, so callers share and change the same settings, unlike the
// Create methods below, which give a new object each time.
Params* Engine::MultiProcessing() {
    if (!m_multiProcessing) m_multiProcessing = NewMultiProcessingParams();
    return m_multiProcessing;
}

HRESULT Engine::GetMultiProcessingParams(IParams** params) {
    if (!params) return E_POINTER;
    // This reference is the caller's; the engine keeps its own until its destructor runs.
    MultiProcessing()->AddRef();
    *params = MultiProcessing();
    return S_OK;
}

HRESULT Engine::CreateDocumentProcessingParams(IParams** params) {
    return HandOut<IParams>(NewDocumentProcessingParams(m_profile == "DocumentConversion_Accuracy"), params);
}
HRESULT Engine::CreateLanguageDatabase(ILanguageDatabase** database) {
    return HandOut<ILanguageDatabase>(new LanguageDatabase(), database);
}
HRESULT Engine::CreatePrepareImageMode(IParams** mode) { return HandOut<IParams>(NewPrepareImageMode(), mode); }
HRESULT Engine::CreateRTFExportParams(IParams** params) { return HandOut<IParams>(NewRtfExportParams(), params); }
HRESULT Engine::CreateXLExportParams(IParams** params) { return HandOut<IParams>(NewXlExportParams(), params); }
HRESULT Engine::CreateTextExportParams(IParams** params) { return HandOut<IParams>(NewTextExportParams(), params); }
HRESULT Engine::CreatePDFExportParams(IParams** params) { return HandOut<IParams>(NewPdfExportParams(), params); }

HRESULT Engine::GetLastAppliedSettings(std::string* text) {
    if (!text) return E_POINTER;
    // The lock is held for the whole loop, since AddApplied on another thread could otherwise move
    // the list's storage while it is being read.
    std::lock_guard<std::mutex> lock(m_appliedLock);
    text->clear();
    for (const auto& line : m_applied) *text += line + "\n";
    return S_OK;
}

// Starts a new list, so it has to run before the AddApplied calls of a run; otherwise their lines
// would be added to those of the run before.
void Engine::BeginApplied() {
    std::lock_guard<std::mutex> lock(m_appliedLock);
    m_applied.clear();
    m_applied.push_back("Engine.Profile=" + m_profile);
}

void Engine::AddApplied(const std::string& line) {
    // Logged before the lock is taken, so threads waiting for the list do not wait for the log
    // file as well.
    EngineLog("Applied " + line);
    std::lock_guard<std::mutex> lock(m_appliedLock);
    m_applied.push_back(line);
}

// Adds one line per setting, nested objects included. The lock is left to the other overload:
// taking it here too would deadlock, as std::mutex is not recursive.
void Engine::AddApplied(const Params* params) {
    std::vector<std::string> lines;
    params->Describe(&lines);
    for (const auto& line : lines) AddApplied(line);
}

}  // namespace fre

using fre::Engine;

// Creates the module's single engine; a second call fails until DeinitializeEngine has run. The
// checks come before the object is made, so a failure leaves g_engine as it was, and *engine is
// null once its own pointer check has passed.
extern "C" __attribute__((visibility("default"))) HRESULT InitializeEngine(const char* licence, const char* tempFolder,
                                                                           int flags, IFREngine** engine) {
    (void)licence;
    (void)flags;
    fre::ClearError();
    if (!engine) return fre::Fail(E_POINTER, "no place for the engine object");
    *engine = nullptr;
    std::lock_guard<std::mutex> lock(fre::g_engineLock);
    if (fre::g_engine) return fre::Fail(E_UNEXPECTED, "the engine is already initialised");
    std::string folder = tempFolder ? tempFolder : "";
    if (!folder.empty()) {
        // A folder that already exists is no error; ec is set only when the folder cannot be made
        // or used as one.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return fre::Fail(E_ENGINE_FILE, "cannot use the temporary folder " + folder);
    }
    std::error_code ec;
    // Either file is enough to accept the folder. Data for single languages is checked later, when
    // a text language is created.
    if (!std::filesystem::exists(fre::DefaultDataFolder() + "pdf.ttf", ec) &&
        !std::filesystem::exists(fre::DefaultDataFolder() + "eng.traineddata", ec))
        return fre::Fail(E_ENGINE_LANGUAGE,
                         "no recognition data in " + fre::DefaultDataFolder() + ": install the package tesseract-ocr");
    setMsgSeverity(L_SEVERITY_NONE);  // failures are reported through our own errors
    fre::g_engine = new Engine(folder);
    fre::g_engine->AddRef();  // the module's own reference, dropped by DeinitializeEngine
    *engine = fre::g_engine;
    return S_OK;
}

// Drops the module's reference only, so an engine the caller still holds lives on until released.
// Clearing the pointer lets InitializeEngine succeed again.
extern "C" __attribute__((visibility("default"))) HRESULT DeinitializeEngine() {
    std::lock_guard<std::mutex> lock(fre::g_engineLock);
    if (!fre::g_engine) return fre::Fail(E_UNEXPECTED, "the engine is not initialised");
    fre::g_engine->Release();
    fre::g_engine = nullptr;
    fre::CloseEngineLog();
    return S_OK;
}

// Call it on the thread that got the failure, and copy the text before that thread's next engine
// call. Read it after failures only: a successful call such as StopLogging leaves an older text
// standing.
extern "C" __attribute__((visibility("default"))) const char* GetEngineErrorInfo() { return fre::LastError(); }
