#pragma once
// Parameter objects of the engine: named settings with their defaults, typed
// as integer, boolean or object, and named sub-objects.
#include "platform/ocr_engine/FREngine.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace fre {

// Reference counting shared by the engine's objects.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

class Params final : public RefCounted<IParams> {
public:
    explicit Params(std::string objectName) : m_name(std::move(objectName)) {}

    // Schema, used by the engine's factories.
    Params& DefineInt(const std::string& name, int value);
    Params& DefineBool(const std::string& name, bool value);
    Params& DefineObject(const std::string& name);
    // Takes over the reference of sub.
    Params& DefineSub(const std::string& name, Params* sub);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetSubObject(const char* name, IParams** object) override;
    HRESULT SetInt(const char* name, int value) override;
    HRESULT GetInt(const char* name, int* value) override;
    HRESULT SetBool(const char* name, VARIANT_BOOL value) override;
    HRESULT GetBool(const char* name, VARIANT_BOOL* value) override;
    HRESULT SetObject(const char* name, IUnknown* value) override;

    // Typed reads for the engine (the defined default for an unknown name).
    int Int(const std::string& name) const;
    bool Bool(const std::string& name) const;
    IUnknown* Object(const std::string& name) const;
    Params* Sub(const std::string& name) const;
    const std::string& Name() const { return m_name; }

    // "Object.Setting=value" lines of this object and its sub-objects.
    void Describe(std::vector<std::string>* lines) const;

    // A deep copy (sub-objects copied, objects shared).
    Params* Clone() const;

private:
    ~Params() override;
    enum class Kind { Int, Bool, Object };
    struct Value {
        Kind kind = Kind::Int;
        int number = 0;
        IUnknown* object = nullptr;
    };
    std::string m_name;
    std::vector<std::string> m_order;
    std::map<std::string, Value> m_values;
    std::vector<std::pair<std::string, Params*>> m_subs;
};

// The engine's parameter objects with their defaults.
Params* NewMultiProcessingParams();
Params* NewDocumentProcessingParams(bool documentConversionProfile);
Params* NewPrepareImageMode();
Params* NewRtfExportParams();
Params* NewXlExportParams();
Params* NewTextExportParams();
Params* NewPdfExportParams();

}  // namespace fre
