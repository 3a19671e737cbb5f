#pragma once
// Opening one of the application's own folders or files with the system's default handler, and
// showing a file in its folder. The path comes from a web page, so, as for the editor, it must
// first prove to exist inside the application's own folders (its canonical form, links and ".."
// resolved, compared on whole components).

#include "shell_platform.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// The canonical form of `path` when it exists inside the allowed roots (the editor's roots);
// otherwise the refusal text, after a "[shell] {command} refused out-of-bounds path" log line for
// a path outside them.
[[nodiscard]] Result<std::string> allowed_existing_path(const ShellPlatform& platform,
                                                        const std::optional<std::string>& project_folder,
                                                        std::string_view command, const std::string& path);

// Hands the canonical path (a folder or a file) to the system's default handler.
[[nodiscard]] Status open_path(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                               const std::string& path);

// Shows the file manager at the folder holding the path: Windows selects the item in Explorer,
// elsewhere the holding folder opens.
[[nodiscard]] Status reveal_path(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                                 const std::string& path);

inline constexpr const char* k_open_path_command = "opener|open_path";
inline constexpr const char* k_reveal_path_command = "opener|reveal_path";

}  // namespace quillmoor
