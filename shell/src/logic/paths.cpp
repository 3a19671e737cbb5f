/*
 * Builds and compares path text by the rules of the requested style, and holds one fixed install
 * layout per style. The style is always a parameter and never taken from the build platform, so
 * either set of rules can run on any system. Layouts are lists of parts, which join_path turns
 * into native paths.
 */
#include "paths.hpp"

#include <cctype>

namespace quillmoor {

namespace {

bool is_separator(PathStyle style, char c) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

// Under Windows rules "/" and "\" count as equal. Letters are folded byte by byte, through
// unsigned char because tolower is undefined for negative values.
bool same_char(PathStyle style, char a, char b) {
    if (style == PathStyle::Windows) {
        if (is_separator(style, a) && is_separator(style, b)) return true;
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    }
    return a == b;
}

const InstallLayout kWindowsLayout{
    .python = {"python", "python.exe"},
    .bundles = {"bundles"},
    .node = {"node", "node.exe"},
    .sidecar_dir = {"whatsapp-sidecar"},
    .sidecar_entry = {"whatsapp-sidecar", "index.js"},
    .browser_runtime = {"browser-runtime"},
    .browser_cli = {"browser-runtime", "node_modules", "@playwright", "mcp", "cli.js"},
    .venv_python = {".venv", "Scripts", "python.exe"},
    .system_python = "python",
    .default_opener = "explorer",
};

const InstallLayout kPosixLayout{
    .python = {"python", "bin", "python3"},
    .bundles = {"bundles"},
    .node = {"node", "bin", "node"},
    .sidecar_dir = {"whatsapp-sidecar"},
    .sidecar_entry = {"whatsapp-sidecar", "index.js"},
    .browser_runtime = {"browser-runtime"},
    .browser_cli = {"browser-runtime", "node_modules", "@playwright", "mcp", "cli.js"},
    .venv_python = {".venv", "bin", "python"},
    .system_python = "python3",
    .default_opener = "xdg-open",
};

}  // namespace

char path_separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// An empty base gets no leading separator, so joining "" with "python" stays relative.
std::string join_path(PathStyle style, std::string_view base, const PathParts& parts) {
    std::string out(base);
    for (std::string_view part : parts) {
        if (!out.empty() && !is_separator(style, out.back())) out.push_back(path_separator(style));
        out.append(part);
    }
    return out;
}

bool path_is_inside(PathStyle style, std::string_view path, std::string_view root) {
    // Equal lengths are refused, so a root is not inside itself. This also guarantees that
    // path[root.size()] below exists.
    if (root.empty() || path.size() <= root.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (!same_char(style, path[i], root[i])) return false;
    }
    // A root that ends with a separator ("/" or "C:\") already closes its last component.
    return is_separator(style, root.back()) || is_separator(style, path[root.size()]);
}

const InstallLayout& install_layout(PathStyle style) {
    return style == PathStyle::Windows ? kWindowsLayout : kPosixLayout;
}

}  // namespace quillmoor
