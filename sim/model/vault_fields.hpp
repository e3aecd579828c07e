// vault.json's sections, and the fields of their elements as one table:
// it gives the keys an element may have, and drives the reader and the
// writer (vault_json.cpp). A new field is a new row.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vault.hpp"

namespace sim::vaultfields {

// The sections of vault.json in the order they are checked: each one refers
// only to those before it.
enum Section { Projects, States, Workflows, Applications, Documents, Tables, Links, kSectionCount };
inline const char* const kSectionNames[kSectionCount] = {"projects", "states",  "workflows", "applications",
                                                  "documents", "tables", "links"};

inline int sectionOf(const std::string& name) {
    for (int s = 0; s < kSectionCount; ++s)
        if (name == kSectionNames[s]) return s;
    return -1;
}

// ---------------------------------------------------------------------------
// The fields of each section's elements, one row a field: its name, the
// member it is read into and written from, whether an element must have it,
// and when it is written. The member's type is the field's kind: an int a
// 32-bit integer, a bool true or false, a string a text, a vector of strings
// an array of texts, and RowsOf an array of rows of texts. The rows give the
// keys an element may have, the order its fields are read in (the first
// fault met is the one reported) and the order they are written in.

enum class Need { Required, Optional };
enum class Written { Always, WhenSet };  // WhenSet: unless 0, false or empty
constexpr Need kRequired = Need::Required, kOptional = Need::Optional;
constexpr Written kAlways = Written::Always, kWhenSet = Written::WhenSet;

using Rows = std::vector<std::vector<std::string>>;

// Rows of texts, each as wide as `width` says the element's rows are (a
// table's: one text a column).
template <class T>
struct RowsOf {
    Rows T::*rows;
    size_t (*width)(const T&);
};

template <class T>
struct Field {
    const char* name;
    std::variant<int T::*, bool T::*, std::string T::*, std::vector<std::string> T::*, RowsOf<T>> member;
    Need need;
    Written written;
};

inline const Field<Project> kProjectFields[] = {
    {"id", &Project::id, kRequired, kAlways},
    {"parent", &Project::parent, kOptional, kAlways},
    {"name", &Project::name, kRequired, kAlways},
    {"description", &Project::description, kOptional, kAlways},
};

// States and workflows.
inline const Field<NamedId> kNamedFields[] = {
    {"id", &NamedId::id, kRequired, kAlways},
    {"name", &NamedId::name, kRequired, kAlways},
};

inline const Field<Application> kApplicationFields[] = {
    {"extension", &Application::extension, kRequired, kAlways},
    {"id", &Application::id, kRequired, kAlways},
};

inline const Field<Document> kDocumentFields[] = {
    {"project", &Document::project, kRequired, kAlways},
    {"id", &Document::id, kRequired, kAlways},
    {"name", &Document::name, kRequired, kAlways},
    {"fileName", &Document::fileName, kRequired, kAlways},
    {"description", &Document::description, kOptional, kAlways},
    {"version", &Document::version, kOptional, kAlways},
    {"created", &Document::created, kOptional, kAlways},
    {"updated", &Document::updated, kOptional, kAlways},
    {"fileUpdated", &Document::fileUpdated, kOptional, kAlways},
    {"lastLocked", &Document::lastLocked, kOptional, kAlways},
    {"state", &Document::state, kOptional, kAlways},
    {"workflow", &Document::workflow, kOptional, kAlways},
    {"application", &Document::application, kOptional, kWhenSet},
    {"file", &Document::file, kRequired, kAlways},
    {"out", &Document::out, kOptional, kWhenSet},
    {"localCopy", &Document::localCopy, kOptional, kWhenSet},
    {"lockedBy", &Document::lockedBy, kOptional, kWhenSet},
};

inline const Field<Table> kTableFields[] = {
    {"id", &Table::id, kRequired, kAlways},
    {"columns", &Table::columns, kRequired, kAlways},
    {"rows", RowsOf<Table>{&Table::rows, [](const Table& t) { return t.columns.size(); }}, kOptional, kAlways},
};

inline const Field<Link> kLinkFields[] = {
    {"project", &Link::project, kRequired, kAlways},
    {"document", &Link::document, kRequired, kAlways},
    {"table", &Link::table, kRequired, kAlways},
};

template <class T, size_t N>
std::vector<std::string_view> namesOf(const Field<T> (&fields)[N]) {
    std::vector<std::string_view> names;
    for (const auto& f : fields) names.push_back(f.name);
    return names;
}

// The keys each section's elements may have, in their rows' order.
inline const std::vector<std::string_view> kFieldNames[kSectionCount] = {
    namesOf(kProjectFields),  namesOf(kNamedFields),  namesOf(kNamedFields), namesOf(kApplicationFields),
    namesOf(kDocumentFields), namesOf(kTableFields), namesOf(kLinkFields),
};

// A field's value in an element.
template <class T, class M>
const M& valueOf(const T& x, M T::*member) {
    return x.*member;
}
template <class T>
const Rows& valueOf(const T& x, const RowsOf<T>& member) {
    return x.*member.rows;
}

}  // namespace sim::vaultfields
