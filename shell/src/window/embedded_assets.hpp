#pragma once
// Files compiled into the program by the build-time embedder (cmake/embed_assets.cpp): each one
// zlib-compressed inside one read-only blob.

#include <cstddef>
#include <span>

namespace quillmoor {

struct EmbeddedFile {
    const char* path;  // as served, relative to the origin's root, e.g. "home/index.html"
    std::size_t offset;
    std::size_t compressed_size;
    std::size_t size;
};

struct EmbeddedBundle {
    std::span<const EmbeddedFile> files;  // sorted by path
    const unsigned char* blob;
};

// The interface's static export (or the shell's own small page when none was given), plus the
// shell's self-check pages under "_shell/".
EmbeddedBundle interface_bundle();
// The application icons under "icons/".
EmbeddedBundle resource_bundle();

}  // namespace quillmoor
