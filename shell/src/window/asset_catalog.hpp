#pragma once
// Serves the embedded interface: maps a request path to a file, its MIME type and an HTTP status.
// Plain C++ so the rules are tested without a web view.

#include "window/embedded_assets.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

struct ServedAsset {
    int status = 200;
    std::string mime;
    std::string body;
};

// The MIME type for a file name, by extension; "application/octet-stream" when unknown.
std::string mime_type_for(std::string_view path);

class AssetCatalog {
public:
    explicit AssetCatalog(EmbeddedBundle bundle) : bundle_(bundle) {}

    // The decompressed file at exactly `path` (no leading "/"), or none.
    [[nodiscard]] std::optional<std::string> file(std::string_view path) const;

    // Answers a request path as the web view sends it ("/home/", "/assets/app.js"):
    //   - percent-escapes are decoded; a path that climbs ("..") or holds a NUL is not found;
    //   - a folder ("/home/" or "/") gives its index.html, and "/home" does too;
    //   - anything else not found gives 404.html with status 404, or a short text when the export
    //     has no such page.
    [[nodiscard]] ServedAsset serve(std::string_view request_path) const;

private:
    EmbeddedBundle bundle_;
};

}  // namespace quillmoor
