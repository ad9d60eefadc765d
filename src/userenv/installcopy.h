// A user's own copy of the files a program installs, kept up to date with the
// installed ones without losing what the user changed or added.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msg/fatal.h"

namespace vantorel::userenv {

// The record of what the copy last took from the installed folder, kept in
// the copy's folder: the version and each installed file's SHA-256 digest.
inline constexpr char InstallManifestFile[] = "installed.json";

// Brings `copyFolder` (created when missing) up to date with the `entries`
// (files or folders, relative paths) of `installedFolder` at `version`.
//
// Nothing is done when the manifest names this version and the installed
// files still have its digests. Otherwise every installed file whose copy is
// missing, or still has the digest the manifest gives for it (the user left
// it alone), is copied; a copy the user changed is kept, and nothing is ever
// deleted. Each file is copied under a temporary name and renamed when whole,
// and the new manifest is written last, so an update cut short anywhere is
// done again on the next call. Returns the failure that stopped the update.
[[nodiscard]] std::optional<msg::Failure> UpdateInstalledCopy(
    const std::string& installedFolder, const std::vector<std::string>& entries,
    const std::string& copyFolder, std::string_view version);

}  // namespace vantorel::userenv
