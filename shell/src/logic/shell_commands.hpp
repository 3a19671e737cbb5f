#pragma once
// The commands the interface may call, as a table the bridge serves. Every command answers JSON or
// one failure text; health problems are answers, never failures.

#include "command_table.hpp"
#include "shell_platform.hpp"
#include "tolved_process.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quillmoor {

[[nodiscard]] nlohmann::ordered_json to_json(const HealthRecord& record);

struct CommandContext {
    ShellPlatform platform;
    TolvedProcess& tolved;
    AppControl& app;
    Taskbar& taskbar;
    // Builds the 32 x 32 attention badge shown over the taskbar button.
    std::function<RgbaImage()> attention_badge;
    // Development builds: the project folder whose skills folder may be opened in the editor.
    std::optional<std::string> project_folder;
};

// quit_app, tolved_token, backend_is_local, backend_health, restart_backend,
// set_taskbar_attention {on: boolean}, open_in_editor {path: string}, install_update {version: string}.
// The references in `context` must outlive the table.
[[nodiscard]] CommandTable make_command_table(CommandContext context);

}  // namespace quillmoor
