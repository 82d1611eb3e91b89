#pragma once
// Recognition through the engine's interface for tests and benches: the
// driver's two presets, a document recognised from files, its text export,
// and the tesseract program's reading of the same picture.
#include "platform/ocr_engine/FREngine.h"

#include <string>
#include <vector>

namespace fre::testing {

// The two presets of the recognition run, as the driver sets them.
void ApplyPreset(bool automatic, IParams* prepare, IParams* preprocessing);

// Recognises the files into a new document; null (and the reason) on a failure.
IFRDocument* RecognizeWithPreset(IFREngine* engine, const std::vector<std::string>& files, const char* languages,
                                 bool automatic, int workers, std::string* error);

// The document's text export written to path and read back; false on a failure.
bool ExportText(IFREngine* engine, IFRDocument* document, const std::string& path, std::string* text);

// The tesseract program's text of a picture with its defaults and the extra
// arguments; outBase + ".txt" is written and removed. False when it fails.
bool ProgramText(const std::string& picture, const std::string& language, const std::vector<std::string>& args,
                 const std::string& outBase, std::string* text);

}  // namespace fre::testing
