/*
 * Decides whether a message from the page may run a command, runs it and encodes the outcome as
 * JSON. `Bridge::handle` checks the page's origin, then the message's shape, then the key, and
 * only then passes the command to `dispatch`, which checks the arguments against the table. Each
 * refusal is a failed `CommandResult` that goes through `answer`, so the page script gets the same
 * envelope for refusals and results. The bridge's members are set in the constructor and only read
 * afterwards.
 */
#include "window/bridge.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

namespace quillmoor {

namespace {

const char* type_word(ArgType type) {
    switch (type) {
        case ArgType::Boolean: return "a boolean";
        case ArgType::String: return "a text";
    }
    return "a value";
}

bool has_type(const nlohmann::json& value, ArgType type) {
    switch (type) {
        case ArgType::Boolean: return value.is_boolean();
        case ArgType::String: return value.is_string();
    }
    return false;
}

std::string answer(const CommandResult& result) {
    // `value()` is read only on success and `error()` only on failure. The ordered type keeps "ok"
    // as the first key.
    nlohmann::ordered_json envelope = result.is_ok()
                                          ? nlohmann::ordered_json{{"ok", true}, {"value", result.value()}}
                                          : nlohmann::ordered_json{{"ok", false}, {"error", result.error()}};
    // Replacement keeps a stray invalid byte in a command's text from failing the whole answer.
    return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    const auto authority_start = scheme_end + 3;
    auto authority_end = uri.find_first_of("/?#", authority_start);
    if (authority_end == std::string_view::npos) authority_end = uri.size();
    std::string_view authority = uri.substr(authority_start, authority_end - authority_start);
    // Credentials are not part of the origin ("http://a@evil.test" is evil.test).
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return {};
    std::string origin = std::string(uri.substr(0, scheme_end)) + "://" + std::string(authority);
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

CommandResult dispatch(const CommandTable& table, std::string_view command, const nlohmann::json& args) {
    const auto spec = std::find_if(table.begin(), table.end(),
                                   [&](const CommandSpec& s) { return s.name == command; });
    const std::string name(command);
    if (spec == table.end()) return CommandResult::fail("Unknown command \"" + name + "\".");
    // Without this check an array or a number would reach a command that declares no arguments,
    // since the loop below would have nothing to test.
    if (!args.is_object()) {
        return CommandResult::fail("Command \"" + name + "\": the arguments must be a JSON object.");
    }
    // Commands index `args` without checking, relying on this loop. Arguments the table does not
    // name are let through, and the first mismatch in table order is the one reported.
    for (const auto& arg : spec->args) {
        const auto value = args.find(arg.name);
        if (value == args.end()) {
            return CommandResult::fail("Command \"" + name + "\" needs the argument \"" + arg.name + "\".");
        }
        if (!has_type(*value, arg.type)) {
            return CommandResult::fail("Command \"" + name + "\": the argument \"" + arg.name + "\" must be " +
                                       type_word(arg.type) + ".");
        }
    }
    try {
        return spec->run(args);
    } catch (const std::exception& e) {
        return CommandResult::fail("Command \"" + name + "\" failed: " + e.what());
    }
}

Bridge::Bridge(CommandTable table, std::vector<std::string> trusted_origins, std::string page_key)
    : table_(std::move(table)), trusted_origins_(std::move(trusted_origins)), page_key_(std::move(page_key)) {}

// The comparison is exact and `origin_of` lowers its result, so a listed origin must be lower-case
// and without a path or trailing slash to match. An address without an origin, such as
// "about:blank", is refused outright.
bool Bridge::is_trusted(std::string_view page_uri) const {
    const auto origin = origin_of(page_uri);
    return !origin.empty() &&
           std::find(trusted_origins_.begin(), trusted_origins_.end(), origin) != trusted_origins_.end();
}

bool Bridge::answers(std::string_view command) const {
    return std::any_of(table_.begin(), table_.end(), [command](const CommandSpec& spec) { return spec.name == command; });
}

std::string Bridge::handle(std::string_view page_uri, std::string_view message) const {
    if (!is_trusted(page_uri)) {
        return answer(CommandResult::fail("The shell's commands answer only the application's own pages."));
    }
    // With exceptions off, bad JSON yields a discarded value, which is no object and so gets the
    // same answer as a wrong shape.
    const auto parsed = nlohmann::json::parse(message, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
        return answer(CommandResult::fail("The shell could not read the command message."));
    }
    const auto key = parsed.find("key");
    // Tested before the command is looked up, so a caller without the key cannot tell known names
    // from unknown ones.
    if (key == parsed.end() || !key->is_string() || key->get<std::string>() != page_key_) {
        return answer(CommandResult::fail("The shell's commands answer only the main window's page, not a frame."));
    }
    // A missing or null "args" counts as an empty object, so commands without arguments can be
    // sent bare.
    const auto args = parsed.find("args");
    return answer(dispatch(table_, parsed["command"].get<std::string>(),
                           args == parsed.end() || args->is_null() ? nlohmann::json::object() : *args));
}

}  // namespace quillmoor
