#pragma once
// Path text rules for both path styles, and the names the shell expects inside the install and
// project folders. Pure functions: no file system is touched here.

#include "platform.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

[[nodiscard]] char path_separator(PathStyle style);

// `base` followed by each part, one separator between them (none doubled when `base` already
// ends with one).
using PathParts = std::vector<std::string_view>;

[[nodiscard]] std::string join_path(PathStyle style, std::string_view base, const PathParts& parts);

// Whether `path` lies inside `root`, compared on whole components, so "C:\a\bc" is not inside
// "C:\a\b". Both must already be canonical. Windows compares letters without regard to case, as
// its file system does.
[[nodiscard]] bool path_is_inside(PathStyle style, std::string_view path, std::string_view root);

// Where things live inside the install folder and the development project folder, in the native
// form of each platform: Windows ships `python\python.exe`, a POSIX install `python/bin/python3`.
struct InstallLayout {
    PathParts python;  // the bundled interpreter
    PathParts bundles;  // the skills folder
    PathParts node;  // the sidecar's Node.js runtime
    PathParts sidecar_dir;  // the WhatsApp sidecar
    PathParts sidecar_entry;  // its program file
    PathParts browser_runtime;  // the browser-automation runtime
    PathParts browser_cli;  // its entry file
    PathParts venv_python;  // the project's virtual environment
    std::string_view system_python;  // program name looked up on the search path
    std::string_view default_opener;  // opens a file with its default application
};

[[nodiscard]] const InstallLayout& install_layout(PathStyle style);

}  // namespace quillmoor
