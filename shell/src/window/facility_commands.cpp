/*
 * Builds the table entries through which the page reaches the window: open an address, set theme
 * and background, ask for paths, read the application's identity. Each handler reads its
 * arguments, checks their content, calls `WindowFacilities` and turns the outcome into a
 * `CommandResult`. Presence and JSON type are left to `dispatch`, which must run first, because
 * the handlers index the arguments directly.
 */
#include "window/facility_commands.hpp"

#include "window/navigation_policy.hpp"

namespace quillmoor {

namespace {

// Takes the two digits from the caller and does not count them itself. "1a" goes 0 * 16 + 1 = 1,
// then 1 * 16 + 10 = 26.
std::optional<std::uint8_t> hex_byte(std::string_view two) {
    unsigned value = 0;
    for (const char c : two) {
        value *= 16;
        if (c >= '0' && c <= '9') value += static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') value += static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value += static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

CommandResult from_status(const Status& status) {
    return status.ok() ? CommandResult::ok() : CommandResult::fail(status.error());
}

// A title is one short line: the page decides it, the window system draws it.
bool is_dialog_title(std::string_view title) {
    if (title.size() > 200) return false;
    for (const char c : title) {
        // Where `char` is signed, bytes from 0x80 up are negative; without the cast they would
        // count as below 0x20 and every accented title would be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::optional<Colour> parse_hex_colour(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text.front() != '#') return std::nullopt;
    Colour colour;
    std::uint8_t* channels[] = {&colour.red, &colour.green, &colour.blue, &colour.alpha};
    // Seven characters give three rounds and nine give four, so "#17131a" sets 23, 19 and 26 and
    // leaves alpha at its default of 255.
    for (std::size_t i = 0; 1 + i * 2 < text.size(); ++i) {
        const auto byte = hex_byte(text.substr(1 + i * 2, 2));
        if (!byte) return std::nullopt;
        *channels[i] = *byte;
    }
    return colour;
}

// The handlers hold `facilities` by reference, so it must outlive the table and every copy of it.
// `identity` is moved into its handler and needs no such care.
CommandTable facility_commands(WindowFacilities& facilities, AppIdentity identity) {
    CommandTable table;
    table.push_back({k_open_url_command, {{"url", ArgType::String}}, [&facilities](const nlohmann::json& args) {
                         const auto url = args["url"].get<std::string>();
                         if (!is_external_scheme(url)) {
                             return CommandResult::fail(
                                 "Only http, https, mailto and tel addresses open in the default browser.");
                         }
                         return from_status(facilities.open_url(url));
                     }});
    table.push_back({k_set_theme_command, {{"theme", ArgType::String}}, [&facilities](const nlohmann::json& args) {
                         const auto name = args["theme"].get<std::string>();
                         // Names match exactly, so "Dark" is refused. The page script sends
                         // "system" when the page passes no theme.
                         if (name == "dark") return from_status(facilities.set_theme(WindowTheme::Dark));
                         if (name == "light") return from_status(facilities.set_theme(WindowTheme::Light));
                         if (name == "system") return from_status(facilities.set_theme(WindowTheme::System));
                         return CommandResult::fail("The window theme must be \"dark\", \"light\" or none.");
                     }});
    table.push_back({k_set_background_command, {{"color", ArgType::String}}, [&facilities](const nlohmann::json& args) {
                         const auto colour = parse_hex_colour(args["color"].get<std::string>());
                         if (!colour) {
                             return CommandResult::fail("The window background must be a colour like #17131a.");
                         }
                         return from_status(facilities.set_background_colour(*colour));
                     }});
    table.push_back({k_open_dialog_command,
                     {{"title", ArgType::String}, {"directory", ArgType::Boolean}, {"multiple", ArgType::Boolean}},
                     [&facilities](const nlohmann::json& args) {
                         // The initialisers follow the field order of `OpenDialogRequest`;
                         // swapping the two booleans would still compile and show the wrong
                         // dialog.
                         OpenDialogRequest request{args["title"].get<std::string>(), args["directory"].get<bool>(),
                                                   args["multiple"].get<bool>()};
                         // Checked before `choose_paths`, so a refused title never puts a dialog
                         // on screen.
                         if (!is_dialog_title(request.title)) {
                             return CommandResult::fail("The dialog title must be one line of at most 200 characters.");
                         }
                         auto chosen = facilities.choose_paths(request);
                         if (!chosen) return CommandResult::fail(chosen.error());
                         const auto& paths = chosen.value();
                         // The answer's shape follows the request: null when cancelled, one string
                         // for a single choice, and an array when `multiple` is set, even if it
                         // holds one path.
                         if (paths.empty()) return CommandResult::ok(nullptr);
                         if (!request.multiple) return CommandResult::ok(paths.front());
                         return CommandResult::ok(paths);
                     }});
    table.push_back({k_app_info_command, {}, [identity = std::move(identity)](const nlohmann::json&) {
                         nlohmann::json info{{"name", identity.name}, {"version", identity.version}};
                         // An empty field is left out, so the page should test whether the key
                         // exists rather than compare it with an empty text.
                         if (!identity.build.empty()) info["build"] = identity.build;
                         if (!identity.toolkit.empty()) info["toolkit"] = identity.toolkit;
                         return CommandResult::ok(std::move(info));
                     }});
    return table;
}

}  // namespace quillmoor
