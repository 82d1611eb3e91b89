/*
 * Implements a named set of typed settings and builds the engine's parameter objects from it. The
 * factory functions at the end define names, kinds and defaults; the Set and Get methods then
 * accept defined names of the matching kind and refuse others with an error. Nested objects form a
 * tree in which each parent owns a reference to its children. Int, Bool, Object and Sub read the
 * same values without errors or reference counting, while Describe turns the tree into text and
 * Clone copies it.
 */
#include "platform/ocr_engine/EngineParams.h"

#include "platform/ocr_engine/EngineError.h"

namespace fre {

// Gives back one reference for each object setting and each nested object. A nested object that a
// caller got from GetSubObject lives on until that caller releases it.
Params::~Params() {
    for (auto& [name, value] : m_values)
        if (value.object) value.object->Release();
    for (auto& [name, sub] : m_subs) sub->Release();
}

// m_order records the order of definition for Describe. Define a name once only: a second
// definition would replace the value but list the name twice. Returning *this allows the calls to
// be chained.
Params& Params::DefineInt(const std::string& name, int value) {
    m_order.push_back(name);
    m_values[name] = Value{Kind::Int, value, nullptr};
    return *this;
}

Params& Params::DefineBool(const std::string& name, bool value) {
    m_order.push_back(name);
    // Kept as 1 or 0 in the same number field as integers, which lets Bool be built on Int.
    m_values[name] = Value{Kind::Bool, value ? 1 : 0, nullptr};
    return *this;
}

Params& Params::DefineObject(const std::string& name) {
    m_order.push_back(name);
    m_values[name] = Value{Kind::Object, 0, nullptr};
    return *this;
}

// Takes over the caller's reference without AddRef, so the caller must not release sub afterwards.
// The returned object is the parent, so a chained call goes on defining the parent and not sub.
Params& Params::DefineSub(const std::string& name, Params* sub) {
    m_subs.emplace_back(name, sub);
    return *this;
}

HRESULT Params::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Searches direct children only, so a deeper object takes one call per level: PageProcessingParams
// first, then RecognizerParams on the result. The object returned is the live one, and changes to
// it change this tree.
HRESULT Params::GetSubObject(const char* name, IParams** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (auto& [subName, sub] : m_subs) {
        // The null test comes first because comparing a std::string with a null pointer is
        // undefined.
        if (name && subName == name) {
            sub->AddRef();
            *object = sub;
            return S_OK;
        }
    }
    return Fail(E_INVALIDARG, m_name + " has no sub-object " + (name ? name : "(null)"));
}

// Checks the name and the kind but stores the number as given. A name defined as boolean is
// refused here as well.
HRESULT Params::SetInt(const char* name, int value) {
    // A null name is treated as not found, since no std::string key can be made from it.
    auto it = name ? m_values.find(name) : m_values.end();
    if (it == m_values.end() || it->second.kind != Kind::Int)
        return Fail(E_INVALIDARG, m_name + " has no integer setting " + (name ? name : "(null)"));
    it->second.number = value;
    return S_OK;
}

HRESULT Params::GetInt(const char* name, int* value) {
    if (!value) return E_POINTER;
    auto it = name ? m_values.find(name) : m_values.end();
    if (it == m_values.end() || it->second.kind != Kind::Int)
        return Fail(E_INVALIDARG, m_name + " has no integer setting " + (name ? name : "(null)"));
    *value = it->second.number;
    return S_OK;
}

// Any non-zero value is stored as 1, so GetBool returns VARIANT_TRUE whatever non-zero value was
// set.
HRESULT Params::SetBool(const char* name, VARIANT_BOOL value) {
    auto it = name ? m_values.find(name) : m_values.end();
    if (it == m_values.end() || it->second.kind != Kind::Bool)
        return Fail(E_INVALIDARG, m_name + " has no boolean setting " + (name ? name : "(null)"));
    it->second.number = value ? 1 : 0;
    return S_OK;
}

HRESULT Params::GetBool(const char* name, VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    auto it = name ? m_values.find(name) : m_values.end();
    if (it == m_values.end() || it->second.kind != Kind::Bool)
        return Fail(E_INVALIDARG, m_name + " has no boolean setting " + (name ? name : "(null)"));
    *value = it->second.number ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Null is allowed and clears the setting. The settings hold a counted reference, so the caller may
// release its own afterwards.
HRESULT Params::SetObject(const char* name, IUnknown* value) {
    auto it = name ? m_values.find(name) : m_values.end();
    if (it == m_values.end() || it->second.kind != Kind::Object)
        return Fail(E_INVALIDARG, m_name + " has no object setting " + (name ? name : "(null)"));
    // AddRef has to come before Release: if the same object is set again and this is its last
    // reference, the other order would destroy it before it is stored.
    if (value) value->AddRef();
    if (it->second.object) it->second.object->Release();
    it->second.object = value;
    return S_OK;
}

// An unknown name gives 0, just like a stored zero, so a misspelt name raises no error. The kind
// is not checked either: a boolean reads as 1 or 0.
int Params::Int(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? 0 : it->second.number;
}

bool Params::Bool(const std::string& name) const { return Int(name) != 0; }

// The pointer is borrowed, without AddRef. A caller that needs it after the setting changes or
// this object goes must add a reference.
IUnknown* Params::Object(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : it->second.object;
}

// Also borrowed, and null for an unknown name, so test the result before going a level deeper if
// the name may be absent.
Params* Params::Sub(const std::string& name) const {
    for (auto& [subName, sub] : m_subs)
        if (subName == name) return sub;
    return nullptr;
}

// Appends lines such as "PrepareImageMode.CorrectSkewMode=1": this object's settings in order of
// definition, then those of each nested object. A line starts with the name of the object that
// holds the setting, not with the path from the root.
void Params::Describe(std::vector<std::string>* lines) const {
    for (const std::string& name : m_order) {
        const Value& v = m_values.at(name);
        std::string text;
        if (v.kind == Kind::Int) text = std::to_string(v.number);
        if (v.kind == Kind::Bool) text = v.number ? "true" : "false";
        if (v.kind == Kind::Object) {
            text = "(none)";
            // The cast of a null pointer is null, so an unset object keeps "(none)". A text
            // language shows its names, and any other object shows "(object)".
            auto* language = dynamic_cast<ITextLanguage*>(v.object);
            std::string names;
            if (language && language->GetNames(&names) == S_OK)
                text = names;
            else if (v.object)
                text = "(object)";
        }
        lines->push_back(m_name + "." + name + "=" + text);
    }
    for (auto& [subName, sub] : m_subs) sub->Describe(lines);
}

// Nested objects are copied in depth, so later changes to the copy's settings do not reach the
// original. Object settings such as the text language are shared by both.
Params* Params::Clone() const {
    auto* copy = new Params(m_name);
    copy->m_order = m_order;
    // This copies raw pointers without counting them. The loop below adds the missing references;
    // without it both destructors would release the same one.
    copy->m_values = m_values;
    for (auto& [name, value] : copy->m_values)
        if (value.object) value.object->AddRef();
    for (auto& [subName, sub] : m_subs) copy->m_subs.emplace_back(subName, sub->Clone());
    return copy;
}

// ---- The engine's objects ---------------------------------------------------

Params* NewMultiProcessingParams() {
    auto* p = new Params("MultiProcessingParams");
    // 0 automatic (parallel), 1 sequential, 2 parallel by pages.
    p->DefineInt("MultiProcessingMode", 0);
    // 1: a page that fails costs that page only; 0: it stops processing.
    p->DefineInt("ContinueOnPageError", 1);
    // Parallel workers; 0 = one per processor core.
    p->DefineInt("RecognitionWorkers", 0);
    // Time limit of one page in milliseconds; 0 = none.
    p->DefineInt("PageTimeLimit", 300000);
    return p;
}

// Builds the tree from the leaves up, each DefineSub handing a finished child to its parent. The
// profile changes a single default: ParagraphDetection is 2 for document conversion and 0
// otherwise.
Params* NewDocumentProcessingParams(bool documentConversionProfile) {
    auto* preprocessing = new Params("PagePreprocessingParams");
    preprocessing->DefineBool("AdaptiveBinarization", false)
        .DefineInt("LayoutAnalysis", 2)
        .DefineInt("NoiseRemoval", 1);
    auto* recognizer = new Params("RecognizerParams");
    // Starts out null, so Describe shows "(none)" until a caller sets a language with SetObject.
    recognizer->DefineObject("TextLanguage");
    auto* synthesis = new Params("SynthesisParamsForPage");
    synthesis->DefineInt("ParagraphDetection", documentConversionProfile ? 2 : 0).DefineInt("FontSizeDetection", 2);
    auto* page = new Params("PageProcessingParams");
    page->DefineSub("PagePreprocessingParams", preprocessing)
        .DefineSub("RecognizerParams", recognizer)
        .DefineSub("SynthesisParamsForPage", synthesis);
    auto* document = new Params("DocumentProcessingParams");
    document->DefineSub("PageProcessingParams", page);
    return document;
}

Params* NewPrepareImageMode() {
    auto* p = new Params("PrepareImageMode");
    // 1 take the page as it is, 2 find and remove skew.
    p->DefineInt("CorrectSkewMode", 1)
        .DefineBool("AutoResolution", true)
        .DefineBool("OverrideResolution", false)
        .DefineInt("XResolutionToOverride", 0)  // 0: the stored resolution when credible, else 300
        .DefineInt("YResolutionToOverride", 0)
        .DefineBool("ConvertToGray", false)
        .DefineBool("SkipInvertedText", false);
    return p;
}

Params* NewRtfExportParams() {
    // A twip is 1/1440 inch, so 11906 x 16838 is about 8.27 x 11.69 inches, an A4 page. These
    // defaults matter once Mode is set to 2.
    auto* paper = new Params("PaperSizeParams");
    // 1 each source page's own size, 2 Width x Height in twips.
    paper->DefineInt("Mode", 1).DefineInt("Width", 11906).DefineInt("Height", 16838);
    auto* p = new Params("RTFExportParams");
    p->DefineBool("KeepLineBreaks", false)
        .DefineInt("FontSizes", 2)
        .DefineInt("SynthesisMode", 3)
        .DefineInt("PageBreaks", 0)
        .DefineSub("PaperSizeParams", paper);
    return p;
}

Params* NewXlExportParams() {
    auto* p = new Params("XLExportParams");
    // 0 one sheet, a line's words split into cells at wide gaps; 2 one sheet per page.
    p->DefineInt("SheetLayout", 0);
    return p;
}

// Has no settings, so any Set or Get by name on it fails with E_INVALIDARG, and Describe adds no
// lines.
Params* NewTextExportParams() { return new Params("TextExportParams"); }

Params* NewPdfExportParams() {
    // Quality sits in this nested object, so callers reach it through GetSubObject; setting it on
    // the PDF object itself fails.
    auto* compression = new Params("PictureCompressionParams");
    compression->DefineInt("Quality", 45);
    auto* p = new Params("PDFExportParams");
    // 0 pictures as they are, 1 grey pages stored grey.
    p->DefineInt("PictureColorMode", 0)
        // 1 source resolution, 2 at most 300 dpi.
        .DefineInt("PictureResolution", 1)
        // 2 invisible text under the picture, 0 picture only.
        .DefineInt("TextLayer", 2)
        // 0 none, 1 PDF/A-1a, 2 PDF/A-1b.
        .DefineInt("PDFAComplianceMode", 0)
        .DefineSub("PictureCompressionParams", compression);
    return p;
}

}  // namespace fre
