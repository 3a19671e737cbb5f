#pragma once
// The per-user data folder, the home folder and the service's token file. The shell only looks in
// these places; it never creates, writes or deletes anything there.

#include "platform.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace quillmoor {

// USERPROFILE (when not empty), else HOMEDRIVE and HOMEPATH joined directly, else HOME.
[[nodiscard]] std::optional<std::string> resolve_home_folder(const Environment& env);

// QUILLMOOR_DATA_DIR, else TOLVE_DATA_DIR (with "~" expanded), else {LOCALAPPDATA}\Quillmoor, else
// {home}\AppData\Local\Quillmoor. None only when the environment gives no folder at all.
[[nodiscard]] std::optional<std::string> resolve_data_folder(const Environment& env, PathStyle style);

// {data folder}\auth\tolved_token.json
[[nodiscard]] std::string token_file_path(PathStyle style, const std::string& data_folder);

// The largest token file read: the service writes a few dozen bytes, and the token is read on the
// window's event loop, which a huge file (or a pipe, refused whatever its size) must not hold.
inline constexpr std::size_t kTokenFileMaxBytes = 64 * 1024;

// The service's bearer token, read afresh: the failure texts are "could not resolve data dir",
// "read {path}: {error}", "parse token file: {error}" and "token missing from file".
[[nodiscard]] Result<std::string> read_token_file(const Environment& env, PathStyle style, const FileSystem& files);

}  // namespace quillmoor
