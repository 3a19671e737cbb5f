/*
 * Builds the table that maps each command name to its declared arguments and a handler. The
 * handlers share one context and mostly forward to the process manager, the token reader, the
 * opener or the taskbar, then turn the outcome into a JSON answer or a failure text. No state is
 * kept here besides that shared context, whose references must stay valid as long as a copy of any
 * handler exists.
 */
#include "shell_commands.hpp"

#include "editor.hpp"
#include "locations.hpp"
#include "opener.hpp"

#include <memory>

namespace quillmoor {

// The keys keep their insertion order, and "error" is present as null when there is none, so the
// reader finds the same three keys in every record.
nlohmann::ordered_json to_json(const HealthRecord& record) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["status"] = record.status;
    out["error"] = record.error ? nlohmann::ordered_json(*record.error) : nlohmann::ordered_json(nullptr);
    out["log_tail"] = record.log_tail;
    return out;
}

namespace {

// Success carries no value; only the error text crosses over to the interface.
CommandResult from_status(const Status& status) {
    return status ? CommandResult::ok() : CommandResult::fail(status.error());
}

// The badge is built only when attention is switched on; switching it off needs no image.
CommandResult set_taskbar_attention(const CommandContext& ctx, bool on) {
    if (!on) return from_status(ctx.taskbar.clear_overlay());
    RgbaImage badge = ctx.attention_badge();
    // The pixel buffer must hold exactly four bytes per pixel, so a 32 x 32 badge needs 4096. A
    // mismatch stops here, before the taskbar gets an image whose size disagrees with its data.
    if (badge.width == 0 || badge.height == 0 ||
        badge.rgba.size() != std::size_t{badge.width} * std::size_t{badge.height} * 4) {
        return CommandResult::fail("The attention badge image could not be built.");
    }
    return from_status(ctx.taskbar.set_overlay(badge));
}

}  // namespace

CommandTable make_command_table(CommandContext context) {
    // Shared by every handler; the table may be copied freely.
    auto ctx = std::make_shared<const CommandContext>(std::move(context));
    CommandTable table;
    // The context is const, but its reference members still give access to mutable objects, which
    // is why handlers may call request_exit or start through it.
    table.push_back({"quit_app", {}, [ctx](const nlohmann::json&) {
                         ctx->app.request_exit(0);
                         return CommandResult::ok();
                     }});
    // The file is read on every call, so a token the service has rewritten is picked up without
    // restarting the shell.
    table.push_back({"tolved_token", {}, [ctx](const nlohmann::json&) {
                         auto token = read_token_file(ctx->platform.env, ctx->platform.style, ctx->platform.files);
                         return token ? CommandResult::ok(token.value()) : CommandResult::fail(token.error());
                     }});
    table.push_back({"backend_is_local", {}, [ctx](const nlohmann::json&) {
                         return CommandResult::ok(ctx->tolved.is_local());
                     }});
    table.push_back({"backend_health", {}, [ctx](const nlohmann::json&) {
                         return CommandResult::ok(to_json(ctx->tolved.health()));
                     }});
    // start() runs on the calling thread, including its port probe. A launch that fails is still a
    // successful command: the failure shows up in the returned health record.
    table.push_back({"restart_backend", {}, [ctx](const nlohmann::json&) {
                         ctx->tolved.start();
                         return CommandResult::ok(to_json(ctx->tolved.health()));
                     }});
    // at() and get() throw on a missing or mistyped argument, so the names and types declared in
    // an entry must match what its handler reads.
    table.push_back({"set_taskbar_attention", {{"on", ArgType::Boolean}}, [ctx](const nlohmann::json& args) {
                         return set_taskbar_attention(*ctx, args.at("on").get<bool>());
                     }});
    table.push_back({"open_in_editor", {{"path", ArgType::String}}, [ctx](const nlohmann::json& args) {
                         return from_status(open_in_editor(ctx->platform, ctx->project_folder,
                                                           args.at("path").get<std::string>()));
                     }});
    // The link opener's folder facilities: only the application's own folders open.
    table.push_back({k_open_path_command, {{"path", ArgType::String}}, [ctx](const nlohmann::json& args) {
                         return from_status(open_path(ctx->platform, ctx->project_folder, args.at("path").get<std::string>()));
                     }});
    table.push_back({k_reveal_path_command, {{"path", ArgType::String}}, [ctx](const nlohmann::json& args) {
                         return from_status(
                             reveal_path(ctx->platform, ctx->project_folder, args.at("path").get<std::string>()));
                     }});
    table.push_back({"install_update", {{"version", ArgType::String}}, [](const nlohmann::json&) {
                         // The service stages updates; handing one to the application is not
                         // supported on this platform.
                         return CommandResult::fail("not supported here");
                     }});
    return table;
}

}  // namespace quillmoor
