#pragma once
// Opening a file the interface names in the user's editor. The path comes from a web page, so it
// must first prove to be an existing file inside the application's own folders.

#include "shell_platform.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillmoor {

// The canonical folders a file may be opened from, rebuilt at every call: the data folder, the
// shipped skills folder, TOLVE_BUNDLES_ROOT from the shell's own environment, and the development
// project's skills folder. A candidate that cannot be canonicalised (it does not exist) is dropped.
[[nodiscard]] std::vector<std::string> editor_allowed_roots(const ShellPlatform& platform,
                                                            const std::optional<std::string>& project_folder);

// Starts EDITOR (one program name, never split into words), else the system's default opener, with
// the path exactly as sent, without waiting for it. The failure texts are the ones the interface
// shows as they stand.
[[nodiscard]] Status open_in_editor(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                                    const std::string& path);

}  // namespace quillmoor
