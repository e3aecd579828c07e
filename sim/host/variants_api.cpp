// The control interface's host variants (simworld.h): which answer the
// stand-in gives where the platform interface leaves the answer open.
#include <cstring>

#include "world.hpp"
#include "simworld.h"

using namespace sim;

namespace {

// Owns the text simw_host_variants returns, so the pointer outlives the call; the next call
// overwrites it.
std::string variantsSlot;

// Returns 1 in every case, even with no room for the reason, so callers can return its result
// directly.
int refuse(const std::string& why, char* err, int capacity) {
    if (err && capacity > 0) {
        // Keeps one byte for the NUL: with capacity 8, a 7-byte reason fits whole and a 20-byte
        // one is cut to 7.
        size_t n = why.size() < static_cast<size_t>(capacity) ? why.size() : static_cast<size_t>(capacity) - 1;
        std::memcpy(err, why.data(), n);
        err[n] = '\0';
    }
    return 1;
}

// Null for an index outside the table, which the readers below turn into null or 0.
const HostVariant* variantAt(int index) {
    const auto& all = hostVariants();
    return index >= 0 && static_cast<size_t>(index) < all.size() ? &all[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

extern "C" {

int simw_check_host_variants(const char* list, char* err, int capacity) {
    // Parsed into a local that is dropped, so the world's variants stay as they are.
    HostVariants v;
    std::string bad = parseHostVariants(list ? list : "", v);
    return bad.empty() ? 0 : refuse(bad, err, capacity);
}

int simw_host_variants_from_report(const char* report, char* list, int listCapacity, char* err, int capacity) {
    std::string names;
    std::string bad = hostVariantsFromReport(report ? report : "", names);
    if (!bad.empty()) return refuse(bad, err, capacity);
    // A capacity below 1 is ruled out before the cast, which would make a negative one huge. The
    // >= leaves room for the NUL: 10 characters need 11 bytes.
    if (!list || listCapacity < 1 || names.size() >= static_cast<size_t>(listCapacity))
        return refuse("no room for the list of variants", err, capacity);
    std::memcpy(list, names.c_str(), names.size() + 1);
    return 0;
}

int simw_set_host_variants(const char* list, char* err, int capacity) {
    HostVariants v;
    std::string bad = parseHostVariants(list ? list : "", v);
    if (!bad.empty()) return refuse(bad, err, capacity);
    // Reached only after the whole list parsed, so a refused list leaves the old variants in
    // force.
    world().variants = v;
    return 0;
}

const char* simw_host_variants(void) {
    variantsSlot = hostVariantNames(world().variants);
    return variantsSlot.c_str();
}

int simw_host_variant_count(void) { return static_cast<int>(hostVariants().size()); }

const char* simw_host_variant_name(int index) {
    const HostVariant* v = variantAt(index);
    return v ? v->name : nullptr;
}

const char* simw_host_variant_meaning(int index) {
    const HostVariant* v = variantAt(index);
    return v ? v->meaning : nullptr;
}

// An index out of range gives 0 too, the same as a variant that is not a default.
int simw_host_variant_is_default(int index) {
    const HostVariant* v = variantAt(index);
    return v && v->isDefault ? 1 : 0;
}

unsigned long simw_host_variant_reads(void) { return variantConsultations(); }

}  // extern "C"
