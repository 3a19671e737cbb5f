/*
 * Checks that a path names a file inside one of the allowed folders, then launches the editor on
 * it. The path and the folders are both canonicalised through the platform's file system first, so
 * the containment test compares like with like. A refusal or a failed launch comes back as an
 * Error, and nothing is spawned until the checks have passed.
 */
#include "editor.hpp"

#include "locations.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace quillmoor {

std::vector<std::string> editor_allowed_roots(const ShellPlatform& platform,
                                              const std::optional<std::string>& project_folder) {
    const PathStyle style = platform.style;
    const InstallLayout& layout = install_layout(style);
    std::vector<std::string> candidates;
    if (auto data = resolve_data_folder(platform.env, style)) candidates.push_back(*data);
    if (auto install = platform.env.executable_folder()) {
        candidates.push_back(join_path(style, install.value(), layout.bundles));
    }
    // An empty value counts as unset here, so it never becomes a candidate folder.
    if (auto bundles = platform.env.get("TOLVE_BUNDLES_ROOT"); bundles && !bundles->empty()) {
        candidates.push_back(*bundles);
    }
    if (project_folder) candidates.push_back(join_path(style, *project_folder, layout.bundles));

    std::vector<std::string> roots;
    for (const auto& candidate : candidates) {
        if (auto canonical = platform.files.canonical(candidate)) roots.push_back(std::move(canonical).value());
    }
    return roots;
}

Status open_in_editor(const ShellPlatform& platform, const std::optional<std::string>& project_folder,
                      const std::string& path) {
    auto canonical = platform.files.canonical(path);
    if (!canonical) return Error{"cannot open '" + path + "': " + canonical.error()};
    if (!platform.files.is_file(canonical.value())) return Error{"refusing to open non-file path '" + path + "'"};

    bool inside = false;
    for (const auto& root : editor_allowed_roots(platform, project_folder)) {
        // One containing root is enough. With no roots at all the flag stays false and the path is
        // refused.
        inside = inside || path_is_inside(platform.style, canonical.value(), root);
    }
    if (!inside) {
        platform.log->line("[shell] open_in_editor refused out-of-bounds path: " + canonical.value());
        return Error{"refusing to open path outside the app's data/skills dirs: '" + path + "'"};
    }

    std::string editor(install_layout(platform.style).default_opener);
    // An EDITOR that is unset or not valid UTF-8 leaves the platform's default opener in place.
    if (auto chosen = platform.env.get("EDITOR"); chosen && is_valid_utf8(*chosen)) editor = *chosen;

    LaunchOptions options;
    options.program = editor;
    options.args = {path};
    auto started = platform.processes.spawn(options);
    if (!started) return Error{"Failed to launch editor '" + editor + "' for '" + path + "': " + started.error()};
    // The editor runs on its own: dropping the handle releases it without waiting.
    return done();
}

}  // namespace quillmoor
