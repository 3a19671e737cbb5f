/*
 * Opens a path, or the folder around it, with the system's default opener once the path has passed
 * a bounds check. Both entry points go through allowed_existing_path first and pass start_opener
 * the canonical form it returned, so the path launched is the one that was checked. The caller's
 * own spelling is used only in error texts.
 */
#include "opener.hpp"

#include "editor.hpp"
#include "paths.hpp"

namespace quillmoor {

namespace {

// The folder that holds a canonical path: everything before its last separator, keeping a root.
std::string holding_folder(PathStyle style, const std::string& canonical) {
    const auto at = canonical.find_last_of(path_separator(style));
    if (at == std::string::npos) return canonical;
    // A root keeps its separator, because "C:" or an empty string would not name the root folder:
    // "/a" gives "/", "C:\a" gives "C:\", but "C:\a\b" gives "C:\a".
    const bool root = at == 0 || (style == PathStyle::Windows && at == 2 && canonical[1] == ':');
    return canonical.substr(0, root ? at + 1 : at);
}

Status start_opener(const ShellPlatform& platform, std::vector<std::string> args, const std::string& path) {
    LaunchOptions options;
    options.program = std::string(install_layout(platform.style).default_opener);
    options.args = std::move(args);
    auto started = platform.processes.spawn(options);
    if (!started) return Error{"Could not open '" + path + "': " + started.error()};
    // The file manager runs on its own: dropping the handle releases it without waiting.
    return done();
}

}  // namespace

Result<std::string> allowed_existing_path(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                                          std::string_view command, const std::string& path) {
    auto canonical = platform.files.canonical(path);
    if (!canonical) return Error{"cannot open '" + path + "': " + canonical.error()};
    // One matching root is enough. path_is_inside demands something below the root, so a path
    // equal to a root is refused unless another root contains it.
    for (const auto& root : editor_allowed_roots(platform, project_folder)) {
        if (path_is_inside(platform.style, canonical.value(), root)) return std::move(canonical).value();
    }
    platform.log->line("[shell] " + std::string(command) + " refused out-of-bounds path: " + canonical.value());
    return Error{"refusing to open path outside the app's data/skills dirs: '" + path + "'"};
}

Status open_path(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                 const std::string& path) {
    auto allowed = allowed_existing_path(platform, project_folder, "open_path", path);
    if (!allowed) return Error{allowed.error()};
    return start_opener(platform, {allowed.value()}, path);
}

Status reveal_path(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                   const std::string& path) {
    auto allowed = allowed_existing_path(platform, project_folder, "reveal_path", path);
    if (!allowed) return Error{allowed.error()};
    // The switch and the path travel as one argument, with the comma directly before the path,
    // which is the form Explorer expects.
    if (platform.style == PathStyle::Windows) return start_opener(platform, {"/select," + allowed.value()}, path);
    return start_opener(platform, {holding_folder(platform.style, allowed.value())}, path);
}

}  // namespace quillmoor
