#pragma once
// What the main window's page may use besides the shell's own commands: open an address in the
// default browser, theme the window, ask for files or folders in the open dialog, and read the
// application's name and version. They travel over
// the same checked bridge as the commands, under names the interface never calls directly (the
// page script's openUrl, setTheme, setBackgroundColor and appInfo use them).

#include "command_table.hpp"
#include "platform.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

enum class WindowTheme { Dark, Light, System };

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const Colour&) const = default;
};

// "#rrggbb" or "#rrggbbaa", either case; none for anything else.
std::optional<Colour> parse_hex_colour(std::string_view text);

// The file-open dialog: one or several files, or one or several folders.
struct OpenDialogRequest {
    std::string title;
    bool directory = false;
    bool multiple = false;
};

// The window system's side of the facilities.
class WindowFacilities {
public:
    virtual ~WindowFacilities() = default;
    // Hands the address to the system's default handler.
    virtual Status open_url(const std::string& url) = 0;
    virtual Status set_theme(WindowTheme theme) = 0;
    virtual Status set_background_colour(Colour colour) = 0;
    // Shows the open dialog over the window and waits for it; no paths when the user cancelled.
    virtual Result<std::vector<std::string>> choose_paths(const OpenDialogRequest& request) = 0;
};

inline constexpr const char* k_open_url_command = "opener|open_url";
inline constexpr const char* k_set_theme_command = "window|set_theme";
inline constexpr const char* k_set_background_command = "window|set_background_color";
inline constexpr const char* k_app_info_command = "app|info";
inline constexpr const char* k_open_dialog_command = "dialog|open";

// What `app|info` answers. `build` ("development" or "release") and `toolkit` (the window toolkit
// and web view with their versions) are left out of the answer when empty.
struct AppIdentity {
    std::string name;
    std::string version;
    std::string build;
    std::string toolkit;
};

CommandTable facility_commands(WindowFacilities& facilities, AppIdentity identity);

}  // namespace quillmoor
