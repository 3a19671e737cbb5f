/*
 * Checks how request paths are mapped to embedded files, statuses and MIME types. A catalog is
 * built from a fixture bundle, or from an empty one, and each request is compared with its full
 * expected answer. The extension lookup is also tested alone, without a catalog.
 */
#include "window/asset_catalog.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
// Built from tests/window/fixtures/site by the same embedder as the program's interface.
EmbeddedBundle fixture_bundle();

namespace {

// One request and its whole expected answer; request also labels a failure.
struct Case {
    const char* request;
    int status;
    const char* mime;
    const char* body;
};

// A folder is served by its index.html, with or without the final slash. Escapes are decoded, so
// two%20words.css finds "two words.css", and "." or empty segments are ignored. A ".." segment,
// plain or escaped, gets the 404 page even where the resulting path would exist, as do %00 and a
// malformed escape.
TEST(AssetCatalog, ServesTheEmbeddedExport) {
    const AssetCatalog catalog(fixture_bundle());
    const Case cases[] = {
        {"/home/", 200, "text/html", "<!doctype html><title>home</title>"},
        {"/home", 200, "text/html", "<!doctype html><title>home</title>"},
        {"/home/index.html", 200, "text/html", "<!doctype html><title>home</title>"},
        {"/assets/app.js", 200, "text/javascript", "console.log(\"app\");\n"},
        {"/assets/two%20words.css", 200, "text/css", "body{}"},
        {"/assets/empty.txt", 200, "text/plain", ""},
        {"/./assets//app.js", 200, "text/javascript", "console.log(\"app\");\n"},
        {"/nowhere/", 404, "text/html", "<!doctype html><title>missing</title>"},
        {"/assets/missing.js", 404, "text/html", "<!doctype html><title>missing</title>"},
        {"/assets/../home/index.html", 404, "text/html", "<!doctype html><title>missing</title>"},
        {"/%2e%2e/home/index.html", 404, "text/html", "<!doctype html><title>missing</title>"},
        {"/home/index.html%00", 404, "text/html", "<!doctype html><title>missing</title>"},
        {"/bad%zzescape", 404, "text/html", "<!doctype html><title>missing</title>"},
    };
    for (const auto& c : cases) {
        const auto served = catalog.serve(c.request);
        EXPECT_EQ(served.status, c.status) << c.request;
        EXPECT_EQ(served.mime, c.mime) << c.request;
        EXPECT_EQ(served.body, c.body) << c.request;
    }
}

// With no page to show, the 404 must still carry a type that fits plain text.
TEST(AssetCatalog, AnswersPlainTextWhenTheExportHasNoNotFoundPage) {
    const AssetCatalog empty(EmbeddedBundle{});
    const auto served = empty.serve("/home/");
    EXPECT_EQ(served.status, 404);
    EXPECT_EQ(served.mime, "text/plain");
}

// Case is ignored, and unknown extensions fall back to a generic type. In "folder.d/file" the dot
// belongs to the folder, so the file has no extension.
TEST(AssetCatalog, MimeTypesByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b.HTML", "text/html"},       {"x.woff2", "font/woff2"},     {"x.svg", "image/svg+xml"},
        {"x.json", "application/json"}, {"x.wasm", "application/wasm"}, {"x.unknown", "application/octet-stream"},
        {"folder.d/file", "application/octet-stream"},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

}  // namespace
}  // namespace quillmoor
