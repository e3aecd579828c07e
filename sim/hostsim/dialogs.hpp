// The vault's dialogs at an interactive prompt (dialogs.cpp): each lists the
// vault's documents or folders, as the world lists them, and asks until the
// answer names one or cancels.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace hostsim {

// One answer line, trimmed, after the question; nullopt at the end of the
// input.
using Ask = std::function<std::optional<std::string>(const char* question)>;

// The document dialog: 1 with the chosen ids, or 0 when cancelled. The
// listing and what is wrong with an answer go to err.
int chooseDocument(std::ostream& err, const Ask& ask, int* projectId, int* documentId);
// The folder dialog: the chosen folder's id, or 0 when cancelled.
int chooseProject(std::ostream& err, const Ask& ask);

}  // namespace hostsim
