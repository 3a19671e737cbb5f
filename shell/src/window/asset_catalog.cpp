/*
 * Turns a request path into a status, a MIME type and a body, read from files packed with zlib.
 * `serve` has `normalise` reduce the path to a plain relative name, then asks `file`, which finds
 * the entry by binary search and unpacks it; the name's extension picks the MIME type. A refused
 * path and a missing file end alike, with the 404 page or a short text. Nothing is cached, so each
 * hit unpacks the file again.
 */
#include "window/asset_catalog.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quillmoor {

namespace {

// Keys are lower-case without the dot, because `mime_type_for` cuts the dot and lowers the
// extension before comparing. Keep 24 equal to the number of rows: a larger number leaves empty
// pairs at the end, and those would match a name that ends in a dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> k_mime_types{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
}};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// None when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" gives 4 *
        // 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The file path the request names, or none when it tries to leave the root.
std::optional<std::string> normalise(std::string_view request_path) {
    // Decoding comes before the split, so "%2e%2e" is seen as ".." and "%2f" separates segments.
    // It happens once: "%252e" stays the literal text "%2e".
    auto decoded = percent_decode(request_path);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    std::string path = std::move(*decoded);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view segment(path.data() + start, end - start);
        // Refused even where the result would stay inside the root, as in "/a/../b".
        if (segment == "..") return std::nullopt;
        // Empty and "." segments are dropped, so "/assets//./app.js" becomes "assets/app.js",
        // without the leading slash that the bundle's paths lack.
        if (!segment.empty() && segment != ".") {
            if (!out.empty()) out += '/';
            out += segment;
        }
        start = end + 1;
    }
    // `out` has lost the trailing slash by now, so the folder test reads `path`: "/home/" gives
    // "home/index.html" and "/" gives "index.html".
    if (path.empty() || path.back() == '/') out += out.empty() ? "index.html" : "/index.html";
    return out;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot in a folder name is no extension: "v1.2/readme" has its last dot before the slash.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [ext, mime] : k_mime_types) {
        if (ext == extension) return std::string(mime);
    }
    return "application/octet-stream";
}

std::optional<std::string> AssetCatalog::file(std::string_view path) const {
    // The binary search needs `files` sorted in the byte order of `string_view`; an entry out of
    // order may not be found.
    const auto found = std::lower_bound(bundle_.files.begin(), bundle_.files.end(), path,
                                        [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    if (found == bundle_.files.end() || std::string_view(found->path) != path) return std::nullopt;
    std::string body(found->size, '\0');
    // In: the room in the buffer. Out: the bytes written. A stream longer than the recorded size
    // fails in zlib, a shorter one fails the comparison below.
    auto size = static_cast<uLongf>(found->size);
    // An empty file still has a compressed stream; zlib wants a non-null output buffer.
    char empty = 0;
    auto* out = body.empty() ? reinterpret_cast<Bytef*>(&empty) : reinterpret_cast<Bytef*>(body.data());
    if (body.empty()) size = 1;
    if (uncompress(out, &size, bundle_.blob + found->offset, static_cast<uLong>(found->compressed_size)) != Z_OK ||
        (!body.empty() && size != found->size)) {
        return std::nullopt;
    }
    return body;
}

ServedAsset AssetCatalog::serve(std::string_view request_path) const {
    if (const auto path = normalise(request_path)) {
        if (auto body = file(*path)) return {200, mime_type_for(*path), std::move(*body)};
        // "/home" names the folder's page too, as a static host would redirect it; a name with an
        // extension is a file and has no such page.
        const auto slash = path->rfind('/');
        const auto last_segment = slash == std::string::npos ? *path : path->substr(slash + 1);
        if (last_segment.find('.') == std::string::npos) {
            const std::string index = *path + "/index.html";
            if (auto body = file(index)) return {200, "text/html", std::move(*body)};
        }
    }
    if (auto page = file("404.html")) return {404, "text/html", std::move(*page)};
    return {404, "text/plain", "Not found."};
}

}  // namespace quillmoor
