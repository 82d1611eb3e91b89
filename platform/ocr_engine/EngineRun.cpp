/*
 * Runs complete recognitions, either through the engine's interfaces or through the tesseract
 * command. RecognizeWithPreset builds the parameter objects, lets ApplyPreset fill them, adds the
 * files and processes them; its document can then go to ExportText. ProgramText needs no engine
 * and works from a picture file. Both text functions read the result back from disk and count
 * empty text as failure.
 */
#include "platform/ocr_engine/EngineRun.h"

#include "platform/ocr_engine/ExportReaders.h"

#include <filesystem>

extern "C" const char* GetEngineErrorInfo();

namespace fre::testing {

// Both branches write every setting, so objects used before keep nothing of the other preset among
// these settings.
void ApplyPreset(bool automatic, IParams* prepare, IParams* preprocessing) {
    prepare->SetInt("CorrectSkewMode", automatic ? 2 : 1);
    prepare->SetBool("AutoResolution", automatic ? VARIANT_TRUE : VARIANT_FALSE);
    prepare->SetBool("OverrideResolution", automatic ? VARIANT_FALSE : VARIANT_TRUE);
    prepare->SetBool("ConvertToGray", automatic ? VARIANT_TRUE : VARIANT_FALSE);
    prepare->SetBool("SkipInvertedText", automatic ? VARIANT_FALSE : VARIANT_TRUE);
    preprocessing->SetBool("AdaptiveBinarization", automatic ? VARIANT_TRUE : VARIANT_FALSE);
    preprocessing->SetInt("LayoutAnalysis", automatic ? 2 : 1);
    preprocessing->SetInt("NoiseRemoval", automatic ? 2 : 1);
}

// The caller receives the document's reference and must Release it. On failure the result is null
// and error holds the reason.
IFRDocument* RecognizeWithPreset(IFREngine* engine, const std::vector<std::string>& files, const char* languages,
                                 bool automatic, int workers, std::string* error) {
    EngineRef<IParams> multi, processing, page, preprocessing, recognizer, prepare;
    EngineRef<ILanguageDatabase> database;
    EngineRef<ITextLanguage> language;
    engine->GetMultiProcessingParams(&multi);
    // The chain stops at the first failure, so the error text is fetched before another engine
    // call. Process later receives only processing; the page, preprocessing and recognizer
    // settings count through it.
    if (!multi || engine->CreateDocumentProcessingParams(&processing) != S_OK ||
        processing->GetSubObject("PageProcessingParams", &page) != S_OK ||
        page->GetSubObject("PagePreprocessingParams", &preprocessing) != S_OK ||
        page->GetSubObject("RecognizerParams", &recognizer) != S_OK ||
        engine->CreateLanguageDatabase(&database) != S_OK ||
        database->CreateCompoundTextLanguage(languages, &language) != S_OK ||
        recognizer->SetObject("TextLanguage", language.get()) != S_OK ||
        engine->CreatePrepareImageMode(&prepare) != S_OK) {
        *error = std::string("cannot set up the engine: ") + GetEngineErrorInfo();
        return nullptr;
    }
    multi->SetInt("RecognitionWorkers", workers);
    // Must come before the files are added, since prepare is passed along with each of them.
    ApplyPreset(automatic, prepare.get(), preprocessing.get());
    IFRDocument* document = nullptr;
    engine->CreateFRDocument(&document);
    for (const auto& f : files) {
        if (document->AddImageFile(f.c_str(), prepare.get(), nullptr) != S_OK) {
            *error = "cannot add " + f + ": " + GetEngineErrorInfo();
            // Released only after the message is built, so the engine's error text is read first.
            document->Release();
            return nullptr;
        }
    }
    if (document->Process(processing.get()) != S_OK) {
        *error = std::string("recognition failed: ") + GetEngineErrorInfo();
        document->Release();
        return nullptr;
    }
    return document;
}

bool ExportText(IFREngine* engine, IFRDocument* document, const std::string& path, std::string* text) {
    EngineRef<IParams> params;
    if (engine->CreateTextExportParams(&params) != S_OK ||
        document->Export(path.c_str(), FEF_TextUnicodeDefaults, params.get()) != S_OK)
        return false;
    *text = ReadFileText(path);
    // An export that succeeds but holds no text returns false too.
    return !text->empty();
}

bool ProgramText(const std::string& picture, const std::string& language, const std::vector<std::string>& args,
                 const std::string& outBase, std::string* text) {
    // The program appends .txt to outBase itself. Its options must precede the config name "txt",
    // hence args go in between.
    std::vector<std::string> argv = {"tesseract", picture, outBase, "-l", language};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("txt");
    // Starts as a failure, so the run counts only if RunProgram stores 0.
    int rc = -1;
    RunProgram(argv, &rc);
    *text = ReadFileText(outBase + ".txt");
    // With an error code, remove does not throw when the file cannot be deleted.
    std::error_code ec;
    std::filesystem::remove(outBase + ".txt", ec);
    return rc == 0 && !text->empty();
}

}  // namespace fre::testing
