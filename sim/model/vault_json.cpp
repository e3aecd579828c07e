// vault.json: the vault the stand-in serves, read and written as JSON.
// Every error names the JSON path at fault, e.g. "documents[2].state".
#include <cstdint>
#include <nlohmann/json.hpp>

#include "world.hpp"

namespace sim {

using nlohmann::json;

namespace {

struct Reader {
    std::string error;

    bool fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = path + ": " + what;
        return false;
    }

    const json* field(const json& obj, const std::string& path, const char* name, bool required) {
        auto it = obj.find(name);
        if (it == obj.end()) {
            if (required) fail(path + "." + name, "missing");
            return nullptr;
        }
        return &*it;
    }

    // A 32-bit signed integer field; absent optional ones keep *out. The
    // parser keeps a non-negative integer as unsigned 64-bit, a negative one
    // as signed 64-bit, and one beyond both, or one with a fraction or an
    // exponent, as a double: a value outside 32 bits is refused in each of
    // them, never wrapped.
    bool id(const json& obj, const std::string& path, const char* name, int& out, bool required = true) {
        const json* v = field(obj, path, name, required);
        if (!v) return error.empty();
        if (!v->is_number()) return fail(path + "." + name, "not an integer");
        bool inRange = false;
        if (v->is_number_unsigned())
            inRange = v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
        else if (v->is_number_integer())
            inRange = v->get<std::int64_t>() >= INT32_MIN && v->get<std::int64_t>() <= INT32_MAX;
        else
            inRange = v->get<double>() >= INT32_MIN && v->get<double>() <= INT32_MAX;
        if (!inRange) return fail(path + "." + name, "outside the 32-bit range");
        if (v->is_number_float()) return fail(path + "." + name, "not an integer");
        out = v->get<int>();
        return true;
    }

    bool flag(const json& obj, const std::string& path, const char* name, bool& out) {
        const json* v = field(obj, path, name, false);
        if (!v) return error.empty();
        if (!v->is_boolean()) return fail(path + "." + name, "not true or false");
        out = v->get<bool>();
        return true;
    }

    bool text(const json& obj, const std::string& path, const char* name, std::string& out, bool required = true) {
        const json* v = field(obj, path, name, required);
        if (!v) return error.empty();
        if (!v->is_string()) return fail(path + "." + name, "not a text");
        out = v->get<std::string>();
        return true;
    }

    // The array at the top level named name; absent means empty.
    const json* array(const json& doc, const char* name) {
        auto it = doc.find(name);
        if (it == doc.end()) return nullptr;
        if (!it->is_array()) {
            fail(name, "not an array");
            return nullptr;
        }
        return &*it;
    }

    // An object whose every field is one of names: a misspelt optional
    // field would otherwise be dropped without a word.
    bool object(const json& v, const std::string& path, std::initializer_list<const char*> names) {
        if (!v.is_object()) return fail(path, "not an object");
        for (auto it = v.begin(); it != v.end(); ++it) {
            bool ok = false;
            for (const char* n : names) ok = ok || it.key() == n;
            if (!ok) return fail(path + "." + it.key(), "unknown field");
        }
        return true;
    }
};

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

bool readProjects(Reader& r, const json& doc, Vault& v) {
    const json* a = r.array(doc, "projects");
    for (size_t i = 0; a && i < a->size(); ++i) {
        const json& o = (*a)[i];
        std::string p = at("projects", i);
        Project pr;
        if (!r.object(o, p, {"id", "parent", "name", "description"}) || !r.id(o, p, "id", pr.id) || !r.id(o, p, "parent", pr.parent, false) ||
            !r.text(o, p, "name", pr.name) || !r.text(o, p, "description", pr.description, false))
            return false;
        if (pr.id <= 0) return r.fail(p + ".id", "a folder id must be above 0");
        if (v.project(pr.id)) return r.fail(p + ".id", "duplicate folder id " + std::to_string(pr.id));
        v.projects.push_back(pr);
    }
    if (!r.error.empty()) return false;
    for (size_t i = 0; i < v.projects.size(); ++i)
        if (v.projects[i].parent != 0 && !v.project(v.projects[i].parent))
            return r.fail(at("projects", i) + ".parent", "unknown folder " + std::to_string(v.projects[i].parent));
    // Every folder must reach the top: a loop of parents is no tree.
    for (size_t i = 0; i < v.projects.size(); ++i) {
        const Project* p = &v.projects[i];
        for (size_t steps = 0; p->parent != 0; ++steps) {
            if (steps == v.projects.size())
                return r.fail(at("projects", i) + ".parent", "folder " + std::to_string(v.projects[i].id) +
                                                                 " is its own ancestor");
            p = v.project(p->parent);
        }
    }
    return true;
}

bool readNamed(Reader& r, const json& doc, const char* name, std::vector<NamedId>& out) {
    const json* a = r.array(doc, name);
    for (size_t i = 0; a && i < a->size(); ++i) {
        const json& o = (*a)[i];
        std::string p = at(name, i);
        NamedId n;
        if (!r.object(o, p, {"id", "name"}) || !r.id(o, p, "id", n.id) || !r.text(o, p, "name", n.name)) return false;
        if (n.id == 0) return r.fail(p + ".id", "0 means none and cannot be defined");
        for (const auto& e : out)
            if (e.id == n.id) return r.fail(p + ".id", "duplicate id " + std::to_string(n.id));
        out.push_back(n);
    }
    return r.error.empty();
}

bool known(const std::vector<NamedId>& list, int id) {
    if (id == 0) return true;
    for (const auto& e : list)
        if (e.id == id) return true;
    return false;
}

bool readApplications(Reader& r, const json& doc, Vault& v) {
    const json* a = r.array(doc, "applications");
    for (size_t i = 0; a && i < a->size(); ++i) {
        const json& o = (*a)[i];
        std::string p = at("applications", i);
        Application app;
        if (!r.object(o, p, {"extension", "id"}) || !r.text(o, p, "extension", app.extension) ||
            !r.id(o, p, "id", app.id))
            return false;
        if (app.extension.size() < 2 || app.extension[0] != '.')
            return r.fail(p + ".extension", "must be a period and the extension");
        for (const auto& e : v.applications)
            if (iequals(e.extension, app.extension))
                return r.fail(p + ".extension", "duplicate extension " + app.extension);
        v.applications.push_back(app);
    }
    return r.error.empty();
}

bool readDocuments(Reader& r, const json& doc, const FileLoader& load, Vault& v) {
    const json* a = r.array(doc, "documents");
    for (size_t i = 0; a && i < a->size(); ++i) {
        const json& o = (*a)[i];
        std::string p = at("documents", i);
        Document d;
        if (!r.object(o, p,
                      {"project", "id", "name", "fileName", "description", "version", "created", "updated",
                       "fileUpdated", "lastLocked", "state", "workflow", "application", "file", "out", "localCopy"}) ||
            !r.id(o, p, "project", d.project) || !r.id(o, p, "id", d.id) ||
            !r.text(o, p, "name", d.name) || !r.text(o, p, "fileName", d.fileName) ||
            !r.text(o, p, "description", d.description, false) || !r.text(o, p, "version", d.version, false) ||
            !r.text(o, p, "created", d.created, false) || !r.text(o, p, "updated", d.updated, false) ||
            !r.text(o, p, "fileUpdated", d.fileUpdated, false) || !r.text(o, p, "lastLocked", d.lastLocked, false) ||
            !r.id(o, p, "state", d.state, false) || !r.id(o, p, "workflow", d.workflow, false) ||
            !r.id(o, p, "application", d.application, false) || !r.text(o, p, "file", d.file) ||
            !r.flag(o, p, "out", d.out) || !r.text(o, p, "localCopy", d.localCopy, false))
            return false;
        if (!v.project(d.project)) return r.fail(p + ".project", "unknown folder " + std::to_string(d.project));
        if (d.id <= 0) return r.fail(p + ".id", "a document id must be above 0");
        if (v.document(d.project, d.id))
            return r.fail(p + ".id", "duplicate document " + std::to_string(d.id) + " in folder " +
                                         std::to_string(d.project));
        if (!known(v.states, d.state)) return r.fail(p + ".state", "unknown state " + std::to_string(d.state));
        if (!known(v.workflows, d.workflow))
            return r.fail(p + ".workflow", "unknown workflow " + std::to_string(d.workflow));
        if (!insideVault(d.file)) return r.fail(p + ".file", "not a path inside the vault folder: " + d.file);
        auto bytes = load(d.file);
        if (!bytes) return r.fail(p + ".file", "no such file: " + d.file);
        d.content = std::move(*bytes);
        v.documents.push_back(std::move(d));
    }
    return r.error.empty();
}

bool readTables(Reader& r, const json& doc, Vault& v) {
    const json* a = r.array(doc, "tables");
    for (size_t i = 0; a && i < a->size(); ++i) {
        const json& o = (*a)[i];
        std::string p = at("tables", i);
        Table t;
        if (!r.object(o, p, {"id", "columns", "rows"}) || !r.id(o, p, "id", t.id)) return false;
        if (v.table(t.id)) return r.fail(p + ".id", "duplicate table id " + std::to_string(t.id));
        const json* cols = r.field(o, p, "columns", true);
        if (!cols) return false;
        if (!cols->is_array()) return r.fail(p + ".columns", "not an array");
        for (size_t c = 0; c < cols->size(); ++c) {
            if (!(*cols)[c].is_string()) return r.fail(p + ".columns[" + std::to_string(c) + "]", "not a text");
            t.columns.push_back((*cols)[c].get<std::string>());
        }
        const json* rows = r.field(o, p, "rows", false);
        if (rows && !rows->is_array()) return r.fail(p + ".rows", "not an array");
        for (size_t k = 0; rows && k < rows->size(); ++k) {
            std::string rp = p + ".rows[" + std::to_string(k) + "]";
            const json& row = (*rows)[k];
            if (!row.is_array()) return r.fail(rp, "not an array");
            if (row.size() != t.columns.size())
                return r.fail(rp, "has " + std::to_string(row.size()) + " values for " +
                                      std::to_string(t.columns.size()) + " columns");
            std::vector<std::string> values;
            for (size_t c = 0; c < row.size(); ++c) {
                if (!row[c].is_string()) return r.fail(rp + "[" + std::to_string(c) + "]", "not a text");
                values.push_back(row[c].get<std::string>());
            }
            t.rows.push_back(std::move(values));
        }
        v.tables.push_back(std::move(t));
    }
    return r.error.empty();
}

bool readLinks(Reader& r, const json& doc, Vault& v) {
    const json* a = r.array(doc, "links");
    for (size_t i = 0; a && i < a->size(); ++i) {
        const json& o = (*a)[i];
        std::string p = at("links", i);
        Link l;
        if (!r.object(o, p, {"project", "document", "table"}) || !r.id(o, p, "project", l.project) ||
            !r.id(o, p, "document", l.document) || !r.id(o, p, "table", l.table))
            return false;
        if (!v.project(l.project)) return r.fail(p + ".project", "unknown folder " + std::to_string(l.project));
        if (!v.document(l.project, l.document))
            return r.fail(p + ".document", "unknown document " + std::to_string(l.document) + " in folder " +
                                               std::to_string(l.project));
        if (!v.table(l.table)) return r.fail(p + ".table", "unknown table " + std::to_string(l.table));
        v.links.push_back(l);
    }
    return r.error.empty();
}

}  // namespace

std::string parseVault(const std::string& text, const FileLoader& fileLoader, Vault& out) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        std::string what = e.what();
        size_t at = what.find("at line ");
        return "not valid JSON: " + (at == std::string::npos ? what : what.substr(at));
    } catch (const json::exception& e) {
        // A number too large for any type, for one.
        std::string what = e.what();
        size_t at = what.find("] ");
        return "not valid JSON: " + (at == std::string::npos ? what : what.substr(at + 2));
    }
    if (!doc.is_object()) return "(top): not an object";
    static const char* known[] = {"projects", "states", "workflows", "applications", "documents", "tables", "links"};
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) return it.key() + ": unknown section";
    }
    Reader r;
    Vault v;
    if (readProjects(r, doc, v) && readNamed(r, doc, "states", v.states) &&
        readNamed(r, doc, "workflows", v.workflows) && readApplications(r, doc, v) &&
        readDocuments(r, doc, fileLoader, v) && readTables(r, doc, v) && readLinks(r, doc, v)) {
        v.sortDocuments();
        out = std::move(v);
    }
    return r.error;
}

std::string vaultToJson(const Vault& v) {
    json doc = json::object();
    json& projects = doc["projects"] = json::array();
    for (const auto& p : v.projects)
        projects.push_back({{"id", p.id}, {"parent", p.parent}, {"name", p.name}, {"description", p.description}});
    json& states = doc["states"] = json::array();
    for (const auto& s : v.states) states.push_back({{"id", s.id}, {"name", s.name}});
    json& workflows = doc["workflows"] = json::array();
    for (const auto& w : v.workflows) workflows.push_back({{"id", w.id}, {"name", w.name}});
    json& apps = doc["applications"] = json::array();
    for (const auto& a : v.applications) apps.push_back({{"extension", a.extension}, {"id", a.id}});
    json& docs = doc["documents"] = json::array();
    for (const auto& d : v.documents) {
        json o = {{"project", d.project},   {"id", d.id},
                  {"name", d.name},         {"fileName", d.fileName},
                  {"description", d.description}, {"version", d.version},
                  {"created", d.created},   {"updated", d.updated},
                  {"fileUpdated", d.fileUpdated}, {"lastLocked", d.lastLocked},
                  {"state", d.state},       {"workflow", d.workflow},
                  {"file", d.file}};
        if (d.application != 0) o["application"] = d.application;
        if (d.out) o["out"] = true;
        if (!d.localCopy.empty()) o["localCopy"] = d.localCopy;
        docs.push_back(std::move(o));
    }
    json& tables = doc["tables"] = json::array();
    for (const auto& t : v.tables) tables.push_back({{"id", t.id}, {"columns", t.columns}, {"rows", t.rows}});
    json& links = doc["links"] = json::array();
    for (const auto& l : v.links)
        links.push_back({{"project", l.project}, {"document", l.document}, {"table", l.table}});
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace sim
