// The vault folder on disk: vault.json and its stored files read from it and
// saved back to it, the lock a run that saves holds on it, and a starting
// vault made in a new folder. Each returns what went wrong, or nothing; the
// control interface (api.cpp) hands the text to its caller.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vault.hpp"

namespace sim {

// Why an action on the vault folder failed; nothing when it succeeded.
using Failure = std::optional<std::string>;

// A vault read from the text of its vault.json, named `name` in an error, its
// stored files from `loader`: it becomes the world's vault, owning no folder.
Failure loadVault(std::string json, const FileLoader& loader, const std::string& name);
// The vault of a folder: its vault.json, or the given text in its place, and
// the stored files in it, read only inside it and never through a link.
Failure loadVaultFolder(const std::filesystem::path& base);
Failure loadVaultFolderText(std::string json, const std::filesystem::path& base);

// The world's vault written back to the folder: see vault_folder.cpp.
Failure saveVaultFolder(const std::filesystem::path& base);

// The folder's lock, held from the load to the last save; waits up to
// waitMilliseconds for another run that holds it.
Failure lockVaultFolder(const std::filesystem::path& base, int waitMilliseconds);
void unlockVaultFolder();

// A starting vault: the folder is made, or must be empty, and its files are
// created new, never written over.
Failure makeStartingVaultFolder(const std::filesystem::path& dir);
bool addStartingVaultFile(const std::filesystem::path& dir, const std::string& relative, const std::string& bytes);

}  // namespace sim
