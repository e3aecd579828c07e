// vault.json's sections, and the fields of their elements as one table,
// with an element read and written by it: the table gives the keys an
// element may have, the reader and the writer walk it. A new field is a new
// row. The vault as a whole, its sections and the checks across them, are
// vault_json.cpp's.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "vault.hpp"

namespace sim::vaultfields {

using nlohmann::json;

// The sections of vault.json in the order they are checked: each one refers
// only to those before it.
enum Section { Projects, States, Workflows, Applications, Documents, Tables, Links, kSectionCount };
inline const char* const kSectionNames[kSectionCount] = {"projects",  "states", "workflows", "applications",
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

// ---------------------------------------------------------------------------
// Reading.

// One element of a section, as the parser hands it over: the value of each
// field the section knows in a slot of its own (in the order of its rows),
// and the keys it does not know. The slots serve the section's next element
// again, so the texts in them keep their room and a large vault is read
// without a tree of its elements.
struct Element {
    const std::vector<std::string_view>* names = nullptr;
    bool isObject = false;
    std::vector<json> slots;
    std::vector<bool> present;
    std::set<std::string> unknown;
    json unknownValue;  // where the value of an unknown key goes
    std::string key;    // the key at hand, for a fault's path
    size_t next = 0;    // where a lookup starts: after the last field found, as keys come mostly in one order

    void start(const std::vector<std::string_view>& fields, bool object) {
        names = &fields;
        isObject = object;
        slots.resize(fields.size());
        present.assign(fields.size(), false);
        unknown.clear();
        next = 0;
    }

    size_t indexOf(std::string_view name) {
        for (size_t n = 0; n < names->size(); ++n) {
            size_t i = (next + n) % names->size();
            if ((*names)[i] == name) {
                next = i + 1;
                return i;
            }
        }
        return names->size();
    }

    // The slot of key k, or nullptr when the element has had k already.
    json* slotFor(const std::string& k) {
        key = k;
        size_t i = indexOf(k);
        if (i == names->size()) return unknown.insert(k).second ? &unknownValue : nullptr;
        if (present[i]) return nullptr;
        present[i] = true;
        return &slots[i];
    }

    // The value of the section's field i, if the element has it.
    json* field(size_t i) { return present[i] ? &slots[i] : nullptr; }
};

struct Reader {
    std::string error;

    bool fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = path + ": " + what;
        return false;
    }

    // An object with no field its section does not know: a misspelt
    // optional field would otherwise be dropped without a word. Of several,
    // the first in key order is named.
    bool object(const Element& e, const std::string& path) {
        if (!e.isObject) return fail(path, "not an object");
        if (!e.unknown.empty()) return fail(path + "." + *e.unknown.begin(), "unknown field");
        return true;
    }

    // The fields of rows [from, to) of the section's table into out, in
    // their order; an optional field the element does not have keeps its
    // value.
    template <class T, size_t N>
    bool fields(Element& e, const std::string& path, const Field<T> (&table)[N], T& out, size_t from = 0,
                size_t to = N) {
        for (size_t i = from; i < to; ++i) {
            const Field<T>& f = table[i];
            json* v = e.field(i);
            if (!v) {
                if (f.need == kRequired) return fail(path + "." + f.name, "missing");
                continue;
            }
            bool read = std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<decltype(member), RowsOf<T>>)
                        return rows(*v, path + "." + f.name, out.*member.rows, member.width(out));
                    else
                        return value(*v, path, f.name, out.*member);
                },
                f.member);
            if (!read) return false;
        }
        return true;
    }

    // A 32-bit signed integer. The parser keeps a non-negative integer as
    // unsigned 64-bit, a negative one as signed 64-bit, and one beyond both,
    // or one with a fraction or an exponent, as a double: a value outside
    // 32 bits is refused in each of them, never wrapped.
    bool value(const json& v, const std::string& path, const char* name, int& out) {
        if (!v.is_number()) return fail(path + "." + name, "not an integer");
        bool inRange = false;
        if (v.is_number_unsigned())
            inRange = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
        else if (v.is_number_integer())
            inRange = v.get<std::int64_t>() >= INT32_MIN && v.get<std::int64_t>() <= INT32_MAX;
        else
            inRange = v.get<double>() >= INT32_MIN && v.get<double>() <= INT32_MAX;
        if (!inRange) return fail(path + "." + name, "outside the 32-bit range");
        if (v.is_number_float()) return fail(path + "." + name, "not an integer");
        out = v.get<int>();
        return true;
    }

    bool value(const json& v, const std::string& path, const char* name, bool& out) {
        if (!v.is_boolean()) return fail(path + "." + name, "not true or false");
        out = v.get<bool>();
        return true;
    }

    // Copied, the slot keeping its text's room for the next element; into
    // a new string, which has no more room than the text needs.
    bool value(const json& v, const std::string& path, const char* name, std::string& out) {
        if (!v.is_string()) return fail(path + "." + name, "not a text");
        out = std::string(v.get_ref<const std::string&>());
        return true;
    }

    // Texts are moved out of the slot: an array's texts are not kept for the
    // next element.
    bool value(json& v, const std::string& path, const char* name, std::vector<std::string>& out) {
        std::string p = path + "." + name;
        if (!v.is_array()) return fail(p, "not an array");
        for (size_t c = 0; c < v.size(); ++c) {
            if (!v[c].is_string()) return fail(p + "[" + std::to_string(c) + "]", "not a text");
            out.push_back(std::move(v[c].get_ref<std::string&>()));
        }
        return true;
    }

    // Each row is checked whole, its width first, before the next.
    bool rows(json& v, const std::string& p, Rows& out, size_t width) {
        if (!v.is_array()) return fail(p, "not an array");
        for (size_t k = 0; k < v.size(); ++k) {
            std::string rp = p + "[" + std::to_string(k) + "]";
            json& row = v[k];
            if (!row.is_array()) return fail(rp, "not an array");
            if (row.size() != width)
                return fail(rp, "has " + std::to_string(row.size()) + " values for " + std::to_string(width) +
                                    " columns");
            std::vector<std::string> values;
            for (size_t c = 0; c < row.size(); ++c) {
                if (!row[c].is_string()) return fail(rp + "[" + std::to_string(c) + "]", "not a text");
                values.push_back(std::move(row[c].get_ref<std::string&>()));
            }
            out.push_back(std::move(values));
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// Writing.

using Item = nlohmann::ordered_json;

// A field's value in an element.
template <class T, class M>
const M& valueOf(const T& x, M T::*member) {
    return x.*member;
}
template <class T>
const Rows& valueOf(const T& x, const RowsOf<T>& member) {
    return x.*member.rows;
}

// An element as one object, its fields in their rows' order.
template <class T, size_t N>
Item itemOf(const T& x, const Field<T> (&table)[N]) {
    Item o = Item::object();
    for (const auto& f : table)
        std::visit(
            [&](const auto& member) {
                const auto& v = valueOf(x, member);
                if (f.written == kAlways || v != std::decay_t<decltype(v)>{}) o[f.name] = v;
            },
            f.member);
    return o;
}

}  // namespace sim::vaultfields
