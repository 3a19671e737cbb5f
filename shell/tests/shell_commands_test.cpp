/*
 * Runs the shell's commands by name, the way a caller would, against a simulated platform and
 * recording doubles for the application and the taskbar. The fixture builds one TolvedProcess and
 * one command table around them, so state left by one call is seen by the next in the same test.
 * Tests then compare the command's result with what the doubles and the simulated processes
 * recorded.
 */
#include "shell_commands.hpp"
#include "sim_platform.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// Keeps the requested exit codes instead of ending anything, so the test process survives a quit.
struct RecordingApp final : AppControl {
    std::vector<int> exits;
    void request_exit(int code) override { exits.push_back(code); }
};

// Notes the call before it decides whether to fail, so refused calls are in the list too. Setting
// fail_with makes both operations fail until it is reset.
struct RecordingTaskbar final : Taskbar {
    std::vector<std::string> calls;
    std::optional<std::string> fail_with;
    Status set_overlay(const RgbaImage& image) override {
        calls.push_back("set " + std::to_string(image.width) + "x" + std::to_string(image.height));
        if (fail_with) return Error{*fail_with};
        return done();
    }
    Status clear_overlay() override {
        calls.push_back("clear");
        if (fail_with) return Error{*fail_with};
        return done();
    }
};

// Two pixels in one row at four bytes each, so rgba must hold exactly 2 * 1 * 4 = 8 bytes: one
// opaque pixel and one fully transparent.
RgbaImage tiny_badge() { return RgbaImage{2, 1, {255, 138, 42, 255, 0, 0, 0, 0}}; }

class Commands : public ::testing::Test {
protected:
    Commands() {
        world.env.vars = {{"HOME", "/home/ana"}};
        tolved = std::make_unique<TolvedProcess>(world.platform(),
                                                 TolvedSettings{9410, "/opt/q", BuildKind::Release, std::nullopt});
        // The badge is supplied through a function, so a test can alter the member after the table
        // is built and the next command sees the change.
        table = make_command_table({world.platform(), *tolved, app, taskbar, [this] { return badge; }, std::nullopt});
    }
    CommandResult call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        for (const auto& command : table) {
            if (command.name == name) return command.run(args);
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so a result must
        // still be returned.
        ADD_FAILURE() << "no command " << name;
        return CommandResult::fail("no command");
    }
    // The pointer leads into table and holds only while the table is not changed; null means no
    // command has that name.
    const CommandSpec* find(const std::string& name) const {
        for (const auto& command : table) {
            if (command.name == name) return &command;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the table and the process go before the world,
    // app, taskbar and badge they were built with. Keep these declarations in this order.
    sim::World world{PathStyle::Posix};
    RecordingApp app;
    RecordingTaskbar taskbar;
    RgbaImage badge = tiny_badge();
    std::unique_ptr<TolvedProcess> tolved;
    CommandTable table;
};

TEST_F(Commands, TheTableNamesEveryCommandWithItsArguments) {
    struct Expected {
        const char* name;
        std::vector<std::pair<std::string, ArgType>> args;
    };
    const Expected expected[] = {{"quit_app", {}},
                                 {"tolved_token", {}},
                                 {"backend_is_local", {}},
                                 {"backend_health", {}},
                                 {"restart_backend", {}},
                                 {"set_taskbar_attention", {{"on", ArgType::Boolean}}},
                                 {"open_in_editor", {{"path", ArgType::String}}},
                                 {"opener|open_path", {{"path", ArgType::String}}},
                                 {"opener|reveal_path", {{"path", ArgType::String}}},
                                 {"install_update", {{"version", ArgType::String}}}};
    // Equal sizes plus a successful lookup of ten different names rule out extra commands. The
    // order of the commands is not checked, but the order of the arguments is.
    ASSERT_EQ(table.size(), std::size(expected));
    for (const auto& e : expected) {
        const CommandSpec* spec = find(e.name);
        ASSERT_NE(spec, nullptr) << e.name;
        std::vector<std::pair<std::string, ArgType>> args;
        for (const auto& a : spec->args) args.emplace_back(a.name, a.type);
        EXPECT_EQ(args, e.args) << e.name;
    }
}

TEST_F(Commands, QuitAsksTheApplicationToEndWithZero) {
    auto result = call("quit_app");
    ASSERT_TRUE(result.is_ok());
    EXPECT_TRUE(result.value().is_null());
    EXPECT_EQ(app.exits, std::vector<int>{0});
}

TEST_F(Commands, TokenIsReadAtEveryCall) {
    auto before = call("tolved_token");
    ASSERT_FALSE(before.is_ok());
    // rfind with position 0 tests for a prefix, so only the path part of the message is pinned,
    // not the file system's own wording. With just HOME set, the data folder falls under
    // AppData/Local in it.
    EXPECT_EQ(before.error().rfind("read /home/ana/AppData/Local/Quillmoor/auth/tolved_token.json: ", 0), 0u);
    world.files.add_file("/home/ana/AppData/Local/Quillmoor/auth/tolved_token.json", R"({"token":"abc"})");
    auto after = call("tolved_token");
    ASSERT_TRUE(after.is_ok());
    EXPECT_EQ(after.value(), "abc");
}

TEST_F(Commands, HealthAndRestartAnswerTheRecord) {
    auto health = call("backend_health");
    ASSERT_TRUE(health.is_ok());
    // Not started yet: the local flag is false, so the service counts as running elsewhere.
    // The members go out in the record's own order: status, error, log_tail.
    EXPECT_EQ(health.value().dump(), R"({"status":"running","error":null,"log_tail":[]})");
    EXPECT_EQ(call("backend_is_local").value(), false);

    // Python is looked for under the /opt/q root given in the settings; the failure text below
    // shows the same path.
    world.files.add_file("/opt/q/python/bin/python3");
    auto restarted = call("restart_backend");
    ASSERT_TRUE(restarted.is_ok());
    EXPECT_EQ(world.processes.launches.size(), 1u);
    EXPECT_EQ(restarted.value()["status"], "starting");
    EXPECT_EQ(call("backend_is_local").value(), true);

    // From here each launch fails, while the process from the first restart is still on record.
    world.processes.spawn_error = "No such file or directory";
    auto failed = call("restart_backend");
    ASSERT_TRUE(failed.is_ok()) << "health problems are answers, never failures";
    EXPECT_EQ(failed.value(), (nlohmann::ordered_json{{"status", "failed"},
                                                      {"error", "No such file or directory (Python: /opt/q/python/bin/python3)"},
                                                      {"log_tail", nlohmann::ordered_json::array()}}));
    // The first restart had no process to stop, so the first recorded call belongs to the second
    // one: it stops the earlier process, 101, even though the new launch then fails.
    EXPECT_EQ(world.processes.calls.front(), "stop_tree 101");
}

TEST_F(Commands, TaskbarAttentionSetsAndClearsTheBadge) {
    EXPECT_TRUE(call("set_taskbar_attention", {{"on", true}}).is_ok());
    EXPECT_TRUE(call("set_taskbar_attention", {{"on", true}}).is_ok());
    EXPECT_TRUE(call("set_taskbar_attention", {{"on", false}}).is_ok());
    EXPECT_EQ(taskbar.calls, (std::vector<std::string>{"set 2x1", "set 2x1", "clear"}));

    // The taskbar's own error text must come back unaltered.
    taskbar.fail_with = "the window has no taskbar button";
    auto refused = call("set_taskbar_attention", {{"on", true}});
    ASSERT_FALSE(refused.is_ok());
    EXPECT_EQ(refused.error(), "the window has no taskbar button");

    // Let the taskbar succeed again, so that the next failure can only come from the image.
    // Dropping one byte leaves 7 where 2x1 pixels need 8.
    taskbar.fail_with.reset();
    badge.rgba.pop_back();
    auto malformed = call("set_taskbar_attention", {{"on", true}});
    ASSERT_FALSE(malformed.is_ok());
    EXPECT_EQ(malformed.error(), "The attention badge image could not be built.");
    // The four are two sets, one clear and the refused set.
    EXPECT_EQ(taskbar.calls.size(), 4u) << "a malformed image never reaches the taskbar";
}

// A well-formed version does not help: the command answers with an error and no process is
// launched.
TEST_F(Commands, InstallUpdateAlwaysRefusesAndStartsNothing) {
    auto result = call("install_update", {{"version", "0.5.0"}});
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error(), "not supported here");
    EXPECT_TRUE(world.processes.launches.empty());
}

}  // namespace
}  // namespace quillmoor
