// The control interface's listing of the vault (simworld.h): its folders and
// documents with their paths, as the dialogs of an interactive host list them.
#include <algorithm>

#include "call.hpp"
#include "simworld.h"

using namespace sim;

namespace {

struct Listed {
    VxId folder = 0, document = 0;
    std::string path, fileName;
};

// The listing last taken: it stays as it was while the dialog reads it.
std::vector<Listed> folders, documents;

const Listed* at(const std::vector<Listed>& list, int i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

extern "C" {

void simw_list_vault(void) {
    guarded(0, [] {
        folders.clear();
        documents.clear();
        const Vault& v = world().vault;
        for (const auto& p : v.projects) folders.push_back({p.id, 0, v.projectPath(p.id, false, "\\"), ""});
        std::sort(folders.begin(), folders.end(), [](const Listed& a, const Listed& b) { return a.folder < b.folder; });
        std::vector<const Document*> inFile;
        for (const auto& d : v.documents) inFile.push_back(&d);
        std::stable_sort(inFile.begin(), inFile.end(),
                         [](const Document* a, const Document* b) { return a->place < b->place; });
        for (const Document* d : inFile)
            documents.push_back({d->project, d->id, v.projectPath(d->project, false, "\\") + "\\" + d->name, d->fileName});
        return 0;
    });
}

int simw_listed_folder_count(void) { return static_cast<int>(folders.size()); }
int simw_listed_folder_id(int i) { return at(folders, i) ? at(folders, i)->folder : 0; }
const char* simw_listed_folder_path(int i) { return at(folders, i) ? at(folders, i)->path.c_str() : ""; }

int simw_listed_document_count(void) { return static_cast<int>(documents.size()); }
int simw_listed_document_folder(int i) { return at(documents, i) ? at(documents, i)->folder : 0; }
int simw_listed_document_id(int i) { return at(documents, i) ? at(documents, i)->document : 0; }
const char* simw_listed_document_path(int i) { return at(documents, i) ? at(documents, i)->path.c_str() : ""; }
const char* simw_listed_document_file_name(int i) {
    return at(documents, i) ? at(documents, i)->fileName.c_str() : "";
}

}  // extern "C"
