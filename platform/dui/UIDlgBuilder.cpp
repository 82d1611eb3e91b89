/*
 * Turns a skin, given as XML text or as a file name, into a tree of controls. ParseXml first reads
 * the document into plain Nodes, and CDialogBuilder::Impl::Build then applies window attributes
 * and resources to the manager before Parse walks the Nodes and creates controls through the tag
 * factories or the caller's callback. Resources must come first because Parse asks the manager for
 * each tag's default attributes. The Nodes stay in the builder, so the Create overload without XML
 * can build the same skin again. The factory map is shared by the process and guarded by a mutex.
 */
#include "platform/dui/UIDlgBuilder.h"

#include "platform/base/Log.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIQt.h"
#include "platform/dui/UITileLayout.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// ---- Control factory ---------------------------------------------------------------

namespace {

// Guards the map returned by Factories(); hold it for lookups and changes, but not while a factory
// runs.
std::mutex g_factoryLock;
// Built on first use, so a registration made during static initialisation already finds a map.
// Keys are in lower case, which makes tag lookup ignore case.
std::map<CDuiString, ControlFactory>& Factories() {
    static std::map<CDuiString, ControlFactory> factories;
    return factories;
}

CDuiString Lower(LPCTSTR s) {
    CDuiString r = s ? s : "";
    r.MakeLower();
    return r;
}

// Runs once, at the first CreateControlByTag. A factory registered earlier under a built-in name
// is replaced by the built-in one; registered later, it takes the built-in's place.
void RegisterBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlFactory("Control", [] { return new CControlUI; });
        RegisterControlFactory("Container", [] { return new CContainerUI; });
        RegisterControlFactory("ChildLayout", [] { return new CContainerUI; });
        RegisterControlFactory("VerticalLayout", [] { return new CVerticalLayoutUI; });
        RegisterControlFactory("HorizontalLayout", [] { return new CHorizontalLayoutUI; });
        RegisterControlFactory("TabLayout", [] { return new CTabLayoutUI; });
        RegisterControlFactory("TileLayout", [] { return new CTileLayoutUI; });
#ifdef YP_DUI_STANDARD_CONTROLS
        RegisterStandardControls();
#endif
    });
}

}  // namespace

// An empty factory removes the tag, and a second registration of a tag replaces the first.
void RegisterControlFactory(LPCTSTR tagName, ControlFactory factory) {
    if (!tagName) return;
    std::lock_guard<std::mutex> lock(g_factoryLock);
    if (factory)
        Factories()[Lower(tagName)] = std::move(factory);
    else
        Factories().erase(Lower(tagName));
}

CControlUI* CreateControlByTag(LPCTSTR tagName) {
    // This must come before the lock: registering takes g_factoryLock itself, and locking a
    // std::mutex twice on one thread is not allowed.
    RegisterBuiltins();
    ControlFactory f;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        auto it = Factories().find(Lower(tagName));
        if (it == Factories().end()) return nullptr;
        // The factory is copied out and called after the lock is released, so it may itself
        // register tags or create controls.
        f = it->second;
    }
    return f();
}

// ---- Skin documents ------------------------------------------------------------------

namespace {

// One XML element, with its attributes and children in document order. Text between elements is
// not kept.
struct Node {
    CDuiString tag;
    std::vector<std::pair<CDuiString, CDuiString>> attributes;
    std::vector<Node> children;

    // The pointer goes into this Node's own string and is valid only as long as the Node is
    // unchanged; null means the attribute is absent.
    LPCTSTR Attr(LPCTSTR name) const {
        for (const auto& [k, v] : attributes)
            if (k == name) return v.c_str();
        return nullptr;
    }
};

// Counts elements open at the same time: the 65th level makes the whole document fail. It also
// bounds how deep Parse recurses within one document.
constexpr int kMaxDepth = 64;
constexpr int kMaxIncludeDepth = 8;

bool ParseXml(const QByteArray& data, Node& root, CDuiString& error) {
    QXmlStreamReader xml(data);
    // The open elements, outermost first. These point into children vectors, which move their
    // items when they grow, but a vector gets a new child only after the previous one was closed
    // and popped, so the pointers kept here stay good.
    std::vector<Node*> stack;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (stack.size() >= static_cast<std::size_t>(kMaxDepth)) {
                error = "nesting too deep";
                return false;
            }
            Node* n;
            if (stack.empty()) {
                if (haveRoot) {
                    error = "more than one root element";
                    return false;
                }
                haveRoot = true;
                n = &root;
            } else {
                stack.back()->children.emplace_back();
                n = &stack.back()->children.back();
            }
            // name() is the local name, so a namespace prefix does not become part of the tag.
            n->tag = FromQString(xml.name().toString());
            for (const QXmlStreamAttribute& a : xml.attributes())
                n->attributes.emplace_back(FromQString(a.name().toString()), FromQString(a.value().toString()));
            stack.push_back(n);
        } else if (t == QXmlStreamReader::EndElement) {
            if (!stack.empty()) stack.pop_back();
        }
    }
    // atEnd() also turns true on an error, so malformed XML leaves the loop like a finished
    // document and is told apart only here. The root may then be partly filled.
    if (xml.hasError()) {
        error.Format("XML error at line %lld: %s", static_cast<long long>(xml.lineNumber()),
                     xml.errorString().toUtf8().constData());
        return false;
    }
    if (!haveRoot) {
        error = "no root element";
        return false;
    }
    return true;
}

bool LoadXml(LPCTSTR xml, CPaintManagerUI* manager, Node& root, CDuiString& error) {
    if (!xml || !*xml) {
        error = "no skin given";
        return false;
    }
    // The first character decides between text and file name, so XML text must begin with '<'
    // without any blank before it.
    if (xml[0] == '<') return ParseXml(QByteArray(xml), root, error);
    CDuiString path = manager ? manager->ResolvePath(xml) : ResolveResourcePath(xml);
    QFile f(ToQString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot open " + path;
        return false;
    }
    QByteArray data = f.readAll();
    return ParseXml(data, root, error);
}

// Null and text without a leading number give 0, and "12px" gives 12; callers rely on this for
// missing attributes.
int ToInt(LPCTSTR v) { return v ? std::atoi(v) : 0; }

// Names not known here are handed to the manager as custom attributes instead of being rejected.
void ApplyWindowAttributes(const Node& window, CPaintManagerUI* pm) {
    for (const auto& [name, value] : window.attributes) {
        LPCTSTR v = value.c_str();
        if (name == "size") {
            SIZE s = ParseSizeValue(v);
            pm->SetInitSize(s.cx, s.cy);
        } else if (name == "sizebox") {
            RECT rc = ParseRectValue(v);
            pm->SetSizeBox(rc);
        } else if (name == "caption") {
            RECT rc = ParseRectValue(v);
            pm->SetCaptionRect(rc);
        } else if (name == "roundcorner") {
            SIZE s = ParseSizeValue(v);
            pm->SetRoundCorner(s.cx, s.cy);
        } else if (name == "mininfo") {
            SIZE s = ParseSizeValue(v);
            pm->SetMinInfo(s.cx, s.cy);
        } else if (name == "maxinfo") {
            SIZE s = ParseSizeValue(v);
            pm->SetMaxInfo(s.cx, s.cy);
        } else if (name == "opacity" || name == "alpha") {
            pm->SetTransparent(ToInt(v));
        } else if (name == "bktrans") {
            pm->SetBackgroundTransparent(ParseBoolValue(v));
        } else if (name == "disabledfontcolor") {
            pm->SetDefaultDisabledColor(ParseColorValue(v));
        } else if (name == "defaultfontcolor") {
            pm->SetDefaultFontColor(ParseColorValue(v));
        } else if (name == "selectedcolor") {
            pm->SetDefaultSelectedBkColor(ParseColorValue(v));
        } else {
            pm->AddWindowCustomAttribute(name.c_str(), v);
        }
    }
}

}  // namespace

struct CDialogBuilder::Impl {
    Node doc;
    bool loaded = false;
    CDuiString error;
    IDialogBuilderCallback* callback = nullptr;
    // Number of Include elements being expanded at the moment, one inside the other; back at 0
    // when a build is done.
    int includeDepth = 0;

    // Looks only at direct children of the given element, and needs a manager that is not null.
    void Resources(const Node& window, CPaintManagerUI* pm) {
        for (const Node& n : window.children) {
            if (DuiEqualNoCase(n.tag, "Font")) {
                LPCTSTR face = n.Attr("name");
                int size = ToInt(n.Attr("size"));
                bool bold = ParseBoolValue(n.Attr("bold"));
                bool underline = ParseBoolValue(n.Attr("underline"));
                bool italic = ParseBoolValue(n.Attr("italic"));
                LPCTSTR id = n.Attr("id");
                // A font without a face name is skipped, also as the default font. A size that is
                // missing, zero or negative becomes 12.
                if (!face) continue;
                if (id)
                    pm->AddFont(ToInt(id), face, size > 0 ? size : 12, bold, underline, italic);
                else
                    pm->AddFont(face, size > 0 ? size : 12, bold, underline, italic);
                if (ParseBoolValue(n.Attr("default")))
                    pm->SetDefaultFont(face, size > 0 ? size : 12, bold, underline, italic);
            } else if (DuiEqualNoCase(n.tag, "Default")) {
                LPCTSTR name = n.Attr("name");
                LPCTSTR value = n.Attr("value");
                if (name && value) pm->AddDefaultAttributeList(name, value);
            } else if (DuiEqualNoCase(n.tag, "Image")) {
                LPCTSTR name = n.Attr("name");
                if (name) pm->AddImage(name, n.Attr("restype"), n.Attr("mask") ? ParseColorValue(n.Attr("mask")) : 0);
            }
        }
    }

    // Parse skips these tags, since Resources has dealt with them; a tag added there belongs here
    // too, or it is reported as unknown.
    bool IsResourceTag(const CDuiString& tag) const {
        return DuiEqualNoCase(tag, "Font") || DuiEqualNoCase(tag, "Default") || DuiEqualNoCase(tag, "Image");
    }

    // Builds the controls of parentNode's children; returns the first one.
    CControlUI* Parse(const Node& parentNode, CControlUI* parent, CPaintManagerUI* pm) {
        CControlUI* first = nullptr;
        // Null when there is no parent or the parent is not a container; the two cases part
        // further down, where a new control is placed.
        IContainerUI* container = parent ? static_cast<IContainerUI*>(parent->GetInterface("IContainer")) : nullptr;
        for (const Node& n : parentNode.children) {
            if (IsResourceTag(n.tag) || DuiEqualNoCase(n.tag, "Window")) continue;
            if (DuiEqualNoCase(n.tag, "Include")) {
                LPCTSTR source = n.Attr("source");
                // Without a count the source is built once; zero, a negative number or text that
                // is no number builds nothing.
                int count = n.Attr("count") ? ToInt(n.Attr("count")) : 1;
                if (!source || count <= 0) continue;
                // Stops a skin that includes itself: eight nested levels are expanded, the ninth
                // is logged and skipped.
                if (includeDepth >= kMaxIncludeDepth) {
                    YP_LOG_ERROR("skin include too deep: %s", source);
                    continue;
                }
                // The source is read once and built count times, each pass making new controls
                // from the same Nodes.
                Node included;
                CDuiString err;
                if (!LoadXml(source, pm, included, err)) {
                    YP_LOG_ERROR("skin include %s: %s", source, err.c_str());
                    continue;
                }
                count = std::min(count, 1000);
                for (int i = 0; i < count; ++i) {
                    ++includeDepth;
                    Node wrapper;
                    // Parse builds the children of the node it gets. An included Window can serve
                    // as that node, and only its resources are taken, not its window attributes;
                    // any other root needs a wrapper around it to be built itself.
                    if (DuiEqualNoCase(included.tag, "Window")) {
                        if (pm) Resources(included, pm);
                        wrapper = included;
                    } else {
                        wrapper.children.push_back(included);
                    }
                    // This adds the controls to the same parent, so they need no further placing
                    // here.
                    CControlUI* c = Parse(wrapper, parent, pm);
                    --includeDepth;
                    if (!first) first = c;
                }
                continue;
            }
            CControlUI* c = CreateControlByTag(n.tag.c_str());
            // The callback is asked only for tags without a working factory, so it cannot replace
            // a registered one.
            if (!c && callback) c = callback->CreateControl(n.tag.c_str());
            if (!c) {
                YP_LOG_ERROR("unknown skin tag <%s>", n.tag.c_str());
                continue;
            }
            // The subtree is built before this control gets its attributes and joins its parent.
            if (!n.children.empty()) Parse(n, c, pm);
            // Attributes before the control joins its parent, so that its
            // initialisation sees them; the manager is set when the tree is
            // attached.
            if (pm)
                if (LPCTSTR defaults = pm->GetDefaultAttributeList(n.tag.c_str())) c->ApplyAttributeList(defaults);
            // Own attributes follow the tag's defaults, so where both name the same one, the
            // element's value is set last.
            for (const auto& [name, value] : n.attributes) c->SetAttribute(name.c_str(), value.c_str());
            if (container) {
                // The container takes the control over only when Add succeeds; after a refusal it
                // is still ours to delete.
                if (!container->Add(c)) {
                    delete c;
                    continue;
                }
            } else if (parent) {
                // A control that is not a container keeps no children.
                delete c;
                continue;
            } else if (first) {
                // Without a parent a single control can be handed back, so a further one would
                // have no owner.
                YP_LOG_ERROR("skin has a second root <%s>; left out", n.tag.c_str());
                delete c;
                continue;
            }
            // Set only after the control was kept, so the result never points to one deleted
            // above.
            if (!first) first = c;
        }
        return first;
    }

    // A Window root describes the window and its children are the controls. Any other root is
    // itself a control and is wrapped in an empty Node, as a copy, which leaves doc unchanged for
    // the next build.
    CControlUI* Build(CPaintManagerUI* pm, CControlUI* parent) {
        Node wrapper;
        const Node* body = &doc;
        if (DuiEqualNoCase(doc.tag, "Window")) {
            if (pm) {
                ApplyWindowAttributes(doc, pm);
                Resources(doc, pm);
            }
        } else {
            wrapper.children.push_back(doc);
            body = &wrapper;
        }
        return Parse(*body, parent, pm);
    }
};

CDialogBuilder::CDialogBuilder() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs for deleting it.
CDialogBuilder::~CDialogBuilder() = default;

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR, IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
    // Starting from an empty Node and message keeps anything of an earlier skin out of this one,
    // even when loading fails.
    m_impl->doc = Node();
    m_impl->error.clear();
    m_impl->loaded = LoadXml(xml, pManager, m_impl->doc, m_impl->error);
    if (!m_impl->loaded) {
        YP_LOG_ERROR("skin %s: %s", xml ? (xml[0] == '<' ? "(text)" : xml) : "(none)", m_impl->error.c_str());
        return nullptr;
    }
    return Create(pCallback, pManager, pParent);
}

// With a parent the controls already belong to it and the first is returned just for access;
// without one the caller receives the root to own. The callback is kept as a plain pointer and
// must live through the build.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager, CControlUI* pParent) {
    if (!m_impl->loaded) return nullptr;
    m_impl->callback = pCallback;
    CControlUI* root = m_impl->Build(pManager, pParent);
    if (!root && m_impl->error.empty()) m_impl->error = "the skin has no controls";
    return root;
}

// Empty after a successful build. Unknown tags and failed includes are only logged, so they do not
// show up here by themselves.
CDuiString CDialogBuilder::GetLastErrorMessage() const { return m_impl->error; }
