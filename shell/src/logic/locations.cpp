/*
 * Finds the user's home and data folders from environment variables and reads the service token
 * kept under the data folder. The lookups build on each other: reading the token resolves the data
 * folder, which may in turn need the home folder. No result is cached here, so each call looks the
 * variables up again. An unresolved folder is nullopt, while a token failure carries a text.
 */
#include "locations.hpp"

#include "paths.hpp"
#include "text.hpp"

#include <nlohmann/json.hpp>

namespace quillmoor {

namespace {

// Unset and empty both count as absent.
std::optional<std::string> non_empty(const Environment& env, std::string_view name) {
    auto value = env.get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::string expand_tilde(const std::string& value, const Environment& env, PathStyle style) {
    if (!is_valid_utf8(value)) return value;
    const bool bare = value == "~";
    const bool prefixed = value.size() >= 2 && value[0] == '~' && (value[1] == '/' || value[1] == '\\');
    // Only the current user's tilde expands: "~" and "~/notes" do, "~ana/notes" comes back
    // unchanged. Either slash is accepted whatever the path style.
    if (!bare && !prefixed) return value;
    auto home = resolve_home_folder(env);
    if (!home) return value;
    if (bare) return *home;
    // Dropping two characters removes the tilde and its separator, so "~/notes" joins "notes" onto
    // the home folder.
    return join_path(style, *home, {std::string_view(value).substr(2)});
}

}  // namespace

std::optional<std::string> resolve_home_folder(const Environment& env) {
    std::optional<std::string> home;
    if (auto profile = non_empty(env, "USERPROFILE")) {
        home = profile;
    } else if (auto drive = env.get("HOMEDRIVE"), path = env.get("HOMEPATH"); drive && path) {
        // The two halves are concatenated, not joined: "C:" and "\Users\ana" give "C:\Users\ana".
        home = *drive + *path;
    } else {
        home = env.get("HOME");
    }
    // An empty home is no folder at all: joining onto it would give a path relative to whatever
    // folder the shell happens to run in.
    if (home && home->empty()) return std::nullopt;
    return home;
}

std::optional<std::string> resolve_data_folder(const Environment& env, PathStyle style) {
    for (const char* name : {"QUILLMOOR_DATA_DIR", "TOLVE_DATA_DIR"}) {
        // The first non-empty name wins, and only these two overrides have a tilde expanded.
        if (auto value = non_empty(env, name)) return expand_tilde(*value, env, style);
    }
    if (auto local = non_empty(env, "LOCALAPPDATA")) return join_path(style, *local, {"Quillmoor"});
    if (auto home = resolve_home_folder(env)) return join_path(style, *home, {"AppData", "Local", "Quillmoor"});
    return std::nullopt;
}

std::string token_file_path(PathStyle style, const std::string& data_folder) {
    return join_path(style, data_folder, {"auth", "tolved_token.json"});
}

Result<std::string> read_token_file(const Environment& env, PathStyle style, const FileSystem& files) {
    auto data = resolve_data_folder(env, style);
    if (!data) return Error{"could not resolve data dir"};
    const std::string path = token_file_path(style, *data);
    auto text = files.read_file(path, kTokenFileMaxBytes);
    if (!text) return Error{"read " + path + ": " + text.error()};
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.value());
    } catch (const nlohmann::json::parse_error& e) {
        return Error{std::string("parse token file: ") + e.what()};
    }
    if (!doc.is_object()) return Error{"token missing from file"};
    auto it = doc.find("token");
    // The order matters: get_ref throws on a value that is not a string, so the type is tested
    // first.
    if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return Error{"token missing from file"};
    }
    return it->get<std::string>();
}

}  // namespace quillmoor
