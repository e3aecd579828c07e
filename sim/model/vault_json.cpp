// vault.json: the vault the stand-in serves, read and written as JSON, its
// elements by the field table of vault_fields.hpp. Every error names the
// JSON path at fault, e.g. "documents[2].state".
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "vault_fields.hpp"
#include "world.hpp"

namespace sim {

using nlohmann::json;

namespace {

using namespace vaultfields;

// A stored file's path relative to vault.json that stays below its folder,
// on Windows too: --save writes these files back, and must never write
// outside the vault.
bool insideVault(const std::string& f) {
    if (f.empty() || f[0] == '/' || f[0] == '\\' || f.find(':') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t end = f.find_first_of("/\\", start);
        std::string part = f.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) return !part.empty() && part != ".";
        start = end + 1;
    }
}

std::string at(const char* name, size_t i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

// A document's folder and id as one key.
std::uint64_t documentKey(VxId project, VxId id) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(project)) << 32 | static_cast<std::uint32_t>(id);
}

// Extensions compare without regard to case, the way iequals does.
std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The vault as it is read: the parser hands over each element of a section
// as soon as it is complete, and it is read into its struct at once, so a
// large vault is never in memory as a JSON tree as well.
//
// An element's own fields, and the checks that need nothing but the
// elements before it in its section (a duplicate id, say), are done as it
// arrives; the first fault of each section is kept and its later elements
// are skipped. The checks against other sections wait for finish(), which
// goes through the sections in their fixed order, whatever order the text
// has them in, so the fault reported is the one a reading section by
// section, element by element meets first.
class VaultBuilder {
public:
    void take(int section, size_t i, Element& e) {
        Reader& r = local_[section];
        if (!r.error.empty()) return;
        std::string p = at(kSectionNames[section], i);
        switch (section) {
            case Projects: takeProject(r, e, p); break;
            case States: takeNamed(r, e, p, v_.states, stateIds_); break;
            case Workflows: takeNamed(r, e, p, v_.workflows, workflowIds_); break;
            case Applications: takeApplication(r, e, p); break;
            case Documents: takeDocument(r, e, p, i); break;
            case Tables: takeTable(r, e, p); break;
            case Links: takeLink(r, e, p); break;
        }
    }

    // The checks across sections, in their order; doc is the parsed text
    // with the sections' elements taken out. On success the vault goes to
    // out. Returns the first fault.
    std::string finish(const json& doc, const FileLoader& load, Vault& out) {
        Reader r;
        for (const std::string& name : order_)
            if (sectionOf(name) >= 0) v_.sections.push_back(name);
        for (int s = 0; s < kSectionCount; ++s) {
            auto it = doc.find(kSectionNames[s]);
            if (it != doc.end() && !it->is_array()) r.fail(kSectionNames[s], "not an array");
            // A folder's parent is checked once every folder is read, after
            // the faults of single folders.
            if (s == Projects && r.error.empty() && local_[s].error.empty()) checkProjects(r);
            if (s == Documents && r.error.empty()) checkDocuments(r, load);
            if (s == Links && r.error.empty()) checkLinks(r);
            if (r.error.empty()) r.error = local_[s].error;
            if (!r.error.empty()) return r.error;
        }
        v_.sortDocuments();
        out = std::move(v_);
        return "";
    }

    // A top-level key, in the order the text has them.
    void section(const std::string& name) { order_.push_back(name); }

private:
    Vault v_;
    std::vector<std::string> order_;
    Reader local_[kSectionCount];
    std::unordered_set<VxId> projectIds_;
    std::unordered_set<int> stateIds_, workflowIds_, tableIds_;
    std::unordered_set<std::string> extensions_;
    std::unordered_set<std::uint64_t> documentKeys_;

    bool checkProjects(Reader& r) {
        std::unordered_map<VxId, size_t> position;
        const auto& list = v_.projects;
        for (size_t i = 0; i < list.size(); ++i) position.emplace(list[i].id, i);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].parent != 0 && !position.count(list[i].parent))
                return r.fail(at("projects", i) + ".parent", "unknown folder " + std::to_string(list[i].parent));
        // Every folder must reach the top: a loop of parents is no tree. A
        // walk up stops at the first folder whose answer is known, so each
        // folder is walked through once.
        enum : char { Unknown, OnWalk, ReachesTop, InLoop };
        std::vector<char> state(list.size(), Unknown);
        std::vector<size_t> walk;
        for (size_t i = 0; i < list.size(); ++i) {
            walk.clear();
            char result = ReachesTop;
            for (size_t j = i;;) {
                if (state[j] == ReachesTop || state[j] == InLoop) {
                    result = state[j];
                    break;
                }
                if (state[j] == OnWalk) {
                    result = InLoop;
                    break;
                }
                state[j] = OnWalk;
                walk.push_back(j);
                if (list[j].parent == 0) break;
                j = position.at(list[j].parent);
            }
            for (size_t j : walk) state[j] = result;
            if (state[i] == InLoop)
                return r.fail(at("projects", i) + ".parent",
                              "folder " + std::to_string(list[i].id) + " is its own ancestor");
        }
        return true;
    }

    bool knownState(int id) const { return id == 0 || stateIds_.count(id); }
    bool knownWorkflow(int id) const { return id == 0 || workflowIds_.count(id); }

    bool checkDocuments(Reader& r, const FileLoader& load) {
        // Documents that name one stored file share one read of it.
        std::unordered_map<std::string_view, size_t> readBy;
        readBy.reserve(v_.documents.size());
        documentKeys_.reserve(v_.documents.size());
        for (size_t i = 0; i < v_.documents.size(); ++i) {
            Document& d = v_.documents[i];
            auto p = [&] { return at("documents", i); };
            if (!projectIds_.count(d.project))
                return r.fail(p() + ".project", "unknown folder " + std::to_string(d.project));
            if (d.id <= 0) return r.fail(p() + ".id", "a document id must be above 0");
            if (!documentKeys_.insert(documentKey(d.project, d.id)).second)
                return r.fail(p() + ".id", "duplicate document " + std::to_string(d.id) + " in folder " +
                                               std::to_string(d.project));
            if (!knownState(d.state)) return r.fail(p() + ".state", "unknown state " + std::to_string(d.state));
            if (!knownWorkflow(d.workflow))
                return r.fail(p() + ".workflow", "unknown workflow " + std::to_string(d.workflow));
            if (!insideVault(d.file)) return r.fail(p() + ".file", "not a path inside the vault folder: " + d.file);
            auto read = readBy.find(d.file);
            if (read != readBy.end()) {
                d.content = v_.documents[read->second].content;
                continue;
            }
            auto bytes = load(d.file);
            if (!bytes) return r.fail(p() + ".file", "no such file: " + d.file);
            d.content = std::move(*bytes);
            readBy.emplace(d.file, i);
        }
        return true;
    }

    bool checkLinks(Reader& r) {
        for (size_t i = 0; i < v_.links.size(); ++i) {
            const Link& l = v_.links[i];
            auto p = [&] { return at("links", i); };
            if (!projectIds_.count(l.project))
                return r.fail(p() + ".project", "unknown folder " + std::to_string(l.project));
            if (!documentKeys_.count(documentKey(l.project, l.document)))
                return r.fail(p() + ".document", "unknown document " + std::to_string(l.document) + " in folder " +
                                                     std::to_string(l.project));
            if (!tableIds_.count(l.table)) return r.fail(p() + ".table", "unknown table " + std::to_string(l.table));
        }
        return true;
    }

    void takeProject(Reader& r, Element& o, const std::string& p) {
        Project pr;
        if (!r.object(o, p) || !r.fields(o, p, kProjectFields, pr)) return;
        if (pr.id <= 0) return void(r.fail(p + ".id", "a folder id must be above 0"));
        if (!projectIds_.insert(pr.id).second)
            return void(r.fail(p + ".id", "duplicate folder id " + std::to_string(pr.id)));
        v_.projects.push_back(std::move(pr));
    }

    static void takeNamed(Reader& r, Element& o, const std::string& p, std::vector<NamedId>& list,
                          std::unordered_set<int>& ids) {
        NamedId n;
        if (!r.object(o, p) || !r.fields(o, p, kNamedFields, n)) return;
        if (n.id == 0) return void(r.fail(p + ".id", "0 means none and cannot be defined"));
        if (!ids.insert(n.id).second) return void(r.fail(p + ".id", "duplicate id " + std::to_string(n.id)));
        list.push_back(std::move(n));
    }

    void takeApplication(Reader& r, Element& o, const std::string& p) {
        Application app;
        if (!r.object(o, p) || !r.fields(o, p, kApplicationFields, app)) return;
        if (app.extension.size() < 2 || app.extension[0] != '.')
            return void(r.fail(p + ".extension", "must be a period and the extension"));
        if (!extensions_.insert(lowerAscii(app.extension)).second)
            return void(r.fail(p + ".extension", "duplicate extension " + app.extension));
        v_.applications.push_back(std::move(app));
    }

    // Only the fields: every check of a document refers to other sections,
    // or comes after one that does.
    void takeDocument(Reader& r, Element& o, const std::string& p, size_t place) {
        Document d;
        d.place = place;
        if (!r.object(o, p) || !r.fields(o, p, kDocumentFields, d)) return;
        v_.documents.push_back(std::move(d));
    }

    // A duplicate id is named before a fault in the columns or the rows:
    // the id (the first row) is read and checked first.
    void takeTable(Reader& r, Element& o, const std::string& p) {
        Table t;
        if (!r.object(o, p) || !r.fields(o, p, kTableFields, t, 0, 1)) return;
        if (!tableIds_.insert(t.id).second)
            return void(r.fail(p + ".id", "duplicate table id " + std::to_string(t.id)));
        if (!r.fields(o, p, kTableFields, t, 1)) return;
        v_.tables.push_back(std::move(t));
    }

    void takeLink(Reader& r, Element& o, const std::string& p) {
        Link l;
        if (!r.object(o, p) || !r.fields(o, p, kLinkFields, l)) return;
        v_.links.push_back(l);
    }
};

// The parser's events build the JSON tree, with three more duties: the path
// of the value at hand is kept for the faults met while parsing; a key that
// its object already has is a fault (the tree alone would keep the last
// value and drop the first without a word); and each element of a known
// section is read into the slots of an Element instead of the tree, and
// handed to the builder as soon as it is complete. The tree keeps the
// sections' names and kinds, and what is below an element's fields.
class VaultSax : public nlohmann::json_sax<json> {
public:
    explicit VaultSax(VaultBuilder& builder) : builder_(builder) {}

    json root;
    std::string error;  // why the parse stopped

    bool null() override { return value(nullptr); }
    bool boolean(bool b) override { return value(b); }
    bool number_integer(number_integer_t n) override { return value(n); }
    bool number_unsigned(number_unsigned_t n) override { return value(n); }
    bool number_float(number_float_t n, const string_t&) override { return value(n); }
    // Copied, not moved: the lexer's buffer keeps its room for the next one.
    // A slot that holds a text takes the new one into that text's room.
    bool string(string_t& s) override {
        json* slot = frames_.empty() || frames_.back().array ? nullptr : frames_.back().slot;
        if (slot && slot->is_string()) {
            slot->get_ref<std::string&>() = s;
            return done(false);
        }
        return value(s);
    }
    bool binary(binary_t& b) override { return value(std::move(b)); }
    bool start_object(std::size_t) override {
        int section = elementSection();
        if (section < 0) return open(json::object(), false);
        Element& e = elements_[section];
        e.start(kFieldNames[section], true);
        frames_.push_back({nullptr, false, 0, &e.key, nullptr, &e});
        return true;
    }
    bool start_array(std::size_t) override { return open(json::array(), true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // The key's slot: a member of the tree, made here empty, or an
    // element's slot. Its value fills it.
    bool key(string_t& k) override {
        Frame& f = frames_.back();
        bool made;
        if (f.element) {
            f.slot = f.element->slotFor(k);
            made = f.slot != nullptr;
        } else {
            auto member = f.node->get_ref<json::object_t&>().emplace(k, nullptr);
            f.key = &member.first->first;
            f.slot = &member.first->second;
            made = member.second;
            if (made && frames_.size() == 1) builder_.section(k);
        }
        if (!made) error = path() + ": duplicate key";
        return made;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        std::string what = e.what();
        size_t line = what.find("at line ");
        if (line != std::string::npos) {
            error = "not valid JSON: " + what.substr(line);
        } else {
            // A number too large for any type: the parser gives no place, the
            // path does.
            size_t end = what.find("] ");
            error = "not valid JSON: " + (end == std::string::npos ? what : what.substr(end + 2)) + " at " + path();
        }
        return false;
    }

private:
    struct Frame {
        json* node;              // the array or object in the tree; none for an element
        bool array;
        size_t index;            // arrays: the element at hand
        const std::string* key;  // objects: the key at hand
        json* slot;              // objects: where its value goes
        Element* element;        // an element of a known section
    };
    VaultBuilder& builder_;
    std::vector<Frame> frames_;  // the open arrays and objects, outermost first
    Element elements_[kSectionCount];

    std::string path() const {
        std::string p;
        for (size_t i = 0; i < frames_.size(); ++i) {
            if (frames_[i].array)
                p += "[" + std::to_string(frames_[i].index) + "]";
            else if (frames_[i].key)
                p += (i ? "." : "") + *frames_[i].key;
        }
        return p.empty() || p[0] == '[' ? "(top)" + p : p;
    }

    // The section whose array the parser is in, directly: -1 elsewhere.
    int elementSection() const {
        if (frames_.size() != 2 || frames_[0].array || !frames_[1].array) return -1;
        return sectionOf(*frames_[0].key);
    }

    // Puts v where the parser is: the root, the end of an array or the
    // slot of the key at hand. Only the innermost open container grows, so
    // the addresses of the open ones stay valid.
    json* place(json v) {
        if (frames_.empty()) {
            root = std::move(v);
            return &root;
        }
        Frame& f = frames_.back();
        if (f.array) {
            f.node->push_back(std::move(v));
            return &f.node->back();
        }
        *f.slot = std::move(v);
        return f.slot;
    }

    bool open(json v, bool array) {
        json* node = place(std::move(v));
        frames_.push_back({node, array, 0, nullptr, nullptr, nullptr});
        return true;
    }

    bool value(json v) {
        place(std::move(v));
        return done(false);
    }

    bool close() {
        bool element = frames_.back().element != nullptr;
        frames_.pop_back();
        return done(element);
    }

    // A value is complete. An element of a known section goes to the
    // builder; every element of a top-level array leaves the tree (those
    // of an unknown section are refused with the section).
    bool done(bool element) {
        if (frames_.empty() || !frames_.back().array) return true;
        Frame& f = frames_.back();
        size_t i = f.index++;
        if (element) {
            builder_.take(elementSection(), i, elements_[elementSection()]);
        } else if (frames_.size() == 2 && !frames_[0].array) {
            int section = sectionOf(*frames_[0].key);
            if (section >= 0) {
                Element& e = elements_[section];
                e.start(kFieldNames[section], false);
                builder_.take(section, i, e);
            }
            f.node->get_ref<json::array_t&>().pop_back();
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// Writing.

// A section's text: its elements one a line.
template <class T, size_t N>
std::string sectionText(int s, const std::vector<const T*>& elements, const Field<T> (&table)[N]) {
    std::string out = std::string("  \"") + kSectionNames[s] + "\": [";
    for (size_t i = 0; i < elements.size(); ++i)
        out += std::string(i ? ",\n" : "\n") + "    " +
               itemOf(*elements[i], table).dump(-1, ' ', false, json::error_handler_t::replace);
    return out + (elements.empty() ? "]" : "\n  ]");
}

template <class T>
std::vector<const T*> inOrder(const std::vector<T>& list) {
    std::vector<const T*> out;
    out.reserve(list.size());
    for (const auto& x : list) out.push_back(&x);
    return out;
}

}  // namespace

std::string parseVault(const std::string& text, const FileLoader& fileLoader, Vault& out) {
    VaultBuilder builder;
    VaultSax sax(builder);
    // Comments (// and /* */) are allowed, as a vault of one's own is written by hand.
    if (!json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true, true))
        return sax.error.empty() ? "not valid JSON" : sax.error;
    const json& doc = sax.root;
    if (!doc.is_object()) return "(top): not an object";
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (sectionOf(it.key()) < 0) return it.key() + ": unknown section";
    return builder.finish(doc, fileLoader, out);
}

// vault.json as hostsim writes it: the sections and their items in the order
// the file had them (new documents where the one they replace was, or at
// the end), and one item a line, its fields in the order of their rows, so
// that a changed document is a changed line in version control.
std::string vaultToJson(const Vault& v) {
    std::string texts[kSectionCount];
    texts[Projects] = sectionText(Projects, inOrder(v.projects), kProjectFields);
    texts[States] = sectionText(States, inOrder(v.states), kNamedFields);
    texts[Workflows] = sectionText(Workflows, inOrder(v.workflows), kNamedFields);
    texts[Applications] = sectionText(Applications, inOrder(v.applications), kApplicationFields);
    std::vector<const Document*> documents = inOrder(v.documents);
    std::stable_sort(documents.begin(), documents.end(),
                     [](const Document* a, const Document* b) { return a->place < b->place; });
    texts[Documents] = sectionText(Documents, documents, kDocumentFields);
    texts[Tables] = sectionText(Tables, inOrder(v.tables), kTableFields);
    texts[Links] = sectionText(Links, inOrder(v.links), kLinkFields);
    std::string out = "{";
    bool written[kSectionCount] = {};
    auto put = [&](int s) {
        if (s < 0 || written[s]) return;
        out += std::string(out.size() > 1 ? ",\n" : "\n") + texts[s];
        written[s] = true;
    };
    for (const std::string& name : v.sections) put(sectionOf(name));
    for (int s = 0; s < kSectionCount; ++s) put(s);
    return out + "\n}\n";
}

}  // namespace sim
