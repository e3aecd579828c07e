/*
 * Lists the vault's documents or folders on err and asks, through the caller's Ask, until an
 * answer names one entry or cancels. Both dialogs call simw_list_vault first and then read that
 * listing by index, so the count taken at the start serves the whole dialog. An answer is tested
 * for a cancel, then split into whole numbers, which are looked up in the listing; one that fits
 * nothing is reported and asked again.
 */
#include "dialogs.hpp"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "simworld.h"
#include "text.hpp"

namespace hostsim {

namespace {

// The whole numbers of an answer line; false when it holds anything else.
bool readNumbers(const std::string& line, std::vector<int>& out) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blanks at the end leave no word; an empty one would pass the test below and be added as
        // 0.
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::string word = line.substr(start, i - start);
        // strtoll sets errno on overflow but never clears it, so an older error would refuse a
        // good number.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(word.c_str(), &end, 10);
        // (A NUL byte inside the word ends it early for strtoll: not a number.)
        if (errno != 0 || end != word.c_str() + word.size() || v < INT32_MIN || v > INT32_MAX) return false;
        out.push_back(static_cast<int>(v));
    }
    // A blank line gets here with out empty, so callers check how many numbers came back.
    return true;
}

bool cancels(const std::string& answer) { return answer == "c" || answer == "cancel"; }

}  // namespace

int chooseDocument(std::ostream& err, const Ask& ask, int* projectId, int* documentId) {
    simw_list_vault();
    int count = simw_listed_document_count();
    // Vault texts are anybody's: shown escaped, they cannot take the terminal over.
    err << "Document dialog: the vault's documents (folder id, document id, path, file name)\n";
    for (int i = 0; i < count; ++i)
        err << "  " << simw_listed_document_folder(i) << " " << simw_listed_document_id(i) << "  "
            << escapeControls(simw_listed_document_path(i)) << "  ["
            << escapeControls(simw_listed_document_file_name(i)) << "]\n";
    if (count == 0) err << "  (none)\n";
    for (;;) {
        auto line = ask("Choose FOLDER DOCUMENT (or DOCUMENT alone), or c to cancel: ");
        // The end of the input counts as a cancel; asking again could never get an answer.
        if (!line || cancels(*line)) return 0;
        std::vector<int> n;
        int found = -1, matches = 0;
        if (readNumbers(*line, n) && (n.size() == 1 || n.size() == 2))
            for (int i = 0; i < count; ++i) {
                int folder = simw_listed_document_folder(i), document = simw_listed_document_id(i);
                // A document id alone may fit several folders, so matches are counted: with
                // documents 3/7 and 4/7, "7" gives two and is asked again, while "4 7" gives one.
                if (n.size() == 2 ? folder == n[0] && document == n[1] : document == n[0]) {
                    found = i;
                    ++matches;
                }
            }
        if (matches == 1) {
            *projectId = simw_listed_document_folder(found);
            *documentId = simw_listed_document_id(found);
            return 1;
        }
        std::string answer = escapeControls(*line);
        err << (matches > 1 ? "more than one folder holds document " + answer + ": give the folder too\n"
                            : "no such document: " + answer + "\n");
    }
}

int chooseProject(std::ostream& err, const Ask& ask) {
    simw_list_vault();
    int count = simw_listed_folder_count();
    err << "Folder dialog: the vault's folders (id, path)\n";
    for (int i = 0; i < count; ++i)
        err << "  " << simw_listed_folder_id(i) << "  " << escapeControls(simw_listed_folder_path(i)) << "\n";
    if (count == 0) err << "  (none)\n";
    for (;;) {
        auto line = ask("Choose FOLDER, or c to cancel: ");
        if (!line || cancels(*line)) return 0;
        std::vector<int> n;
        if (readNumbers(*line, n) && n.size() == 1)
            for (int i = 0; i < count; ++i)
                if (simw_listed_folder_id(i) == n[0]) return n[0];
        err << "no such folder: " << escapeControls(*line) << "\n";
    }
}

}  // namespace hostsim
