/*
 * Follows a page's command from JSON text to its handler. `dispatch` finds the command by name and
 * checks its arguments, `Bridge::handle` adds the checks on the page's origin and the key, and
 * `origin_of` reduces an address to the form in which origins are listed. The handlers of
 * `table_for` write into a `Recorder`, so a refusal is checked both by its message and by a run
 * count that must not move. The script text given to pages is checked apart from these.
 */
#include "window/bridge.hpp"
#include "window/bridge_script.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

struct Recorder {
    int runs = 0;
    nlohmann::json last_args;
};

// The handlers keep a reference to `recorder`, so it must outlive the table and any Bridge that
// takes the table. The tests declare it first for that reason.
CommandTable table_for(Recorder& recorder) {
    return {
        {"set_taskbar_attention", {{"on", ArgType::Boolean}},
         [&recorder](const nlohmann::json& args) {
             ++recorder.runs;
             recorder.last_args = args;
             return CommandResult::ok();
         }},
        {"open_in_editor", {{"path", ArgType::String}},
         [&recorder](const nlohmann::json&) {
             // Counted before the failure is returned, so a command that ran and said no can be
             // told from a call refused before it ran.
             ++recorder.runs;
             return CommandResult::fail("not allowed");
         }},
        {"explodes", {}, [](const nlohmann::json&) -> CommandResult { throw std::runtime_error("boom"); }},
    };
}

TEST(Dispatch, RefusesMalformedCallsBeforeTheCommandRuns) {
    Recorder recorder;
    const auto table = table_for(recorder);
    // Each case has one fault. A missing "on" is reported as needed, while an "on" that is null
    // counts as present with the wrong type, so the two messages differ.
    const std::pair<std::pair<const char*, nlohmann::json>, const char*> cases[] = {
        {{"frobnicate", nlohmann::json::object()}, "Unknown command \"frobnicate\"."},
        {{"set_taskbar_attention", nlohmann::json::object()},
         "Command \"set_taskbar_attention\" needs the argument \"on\"."},
        {{"set_taskbar_attention", {{"on", "yes"}}},
         "Command \"set_taskbar_attention\": the argument \"on\" must be a boolean."},
        {{"set_taskbar_attention", {{"on", nullptr}}},
         "Command \"set_taskbar_attention\": the argument \"on\" must be a boolean."},
        {{"open_in_editor", {{"path", 3}}}, "Command \"open_in_editor\": the argument \"path\" must be a text."},
        {{"set_taskbar_attention", nlohmann::json::array({true})},
         "Command \"set_taskbar_attention\": the arguments must be a JSON object."},
    };
    for (const auto& [call, text] : cases) {
        const auto result = dispatch(table, call.first, call.second);
        ASSERT_FALSE(result.is_ok()) << call.first;
        EXPECT_EQ(result.error(), text);
    }
    // One recorder serves all the cases, so a handler that ran for any of them would show here.
    EXPECT_EQ(recorder.runs, 0);
}

TEST(Dispatch, RunsAWellFormedCallAndPassesItsAnswerThrough) {
    Recorder recorder;
    const auto table = table_for(recorder);
    // The undeclared argument "extra" does not make the call malformed.
    const auto ok = dispatch(table, "set_taskbar_attention", {{"on", true}, {"extra", 1}});
    ASSERT_TRUE(ok.is_ok());
    // A command that succeeds without a value answers JSON null.
    EXPECT_TRUE(ok.value().is_null());
    EXPECT_EQ(recorder.last_args["on"], true);

    const auto failed = dispatch(table, "open_in_editor", {{"path", "/x"}});
    ASSERT_FALSE(failed.is_ok());
    EXPECT_EQ(failed.error(), "not allowed");

    // An exception from a handler does not leave `dispatch`: it becomes a failure made of the
    // command's name and the exception's text.
    const auto thrown = dispatch(table, "explodes", nlohmann::json::object());
    ASSERT_FALSE(thrown.is_ok());
    EXPECT_EQ(thrown.error(), "Command \"explodes\" failed: boom");
}

TEST(Bridge, AnswersOnlyTheMainFramesOfTrustedOrigins) {
    Recorder recorder;
    const Bridge bridge(table_for(recorder), {"quillmoor://app"}, "k3y");
    // Parsing the reply makes each check also require that `handle` answers valid JSON, for
    // refusals too.
    const auto call = [&](const char* page, const nlohmann::json& message) {
        return nlohmann::json::parse(bridge.handle(page, message.dump()));
    };
    const nlohmann::json good{{"key", "k3y"}, {"command", "set_taskbar_attention"}, {"args", {{"on", false}}}};

    EXPECT_EQ(call("quillmoor://app/home/", good), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(recorder.runs, 1);

    const auto foreign = call("http://127.0.0.1:8000/page.html", good);
    EXPECT_EQ(foreign["error"], "The shell's commands answer only the application's own pages.");
    // This address begins with the text of the allowed origin, so a comparison by prefix would let
    // it in. The origin has to match as a whole.
    EXPECT_EQ(call("quillmoor://app.evil/home/", good)["ok"], false);

    // The page address stays an allowed one here, so the key alone decides: first it is absent,
    // then it is wrong.
    nlohmann::json from_frame = good;
    from_frame.erase("key");
    EXPECT_EQ(call("quillmoor://app/home/", from_frame)["error"],
              "The shell's commands answer only the main window's page, not a frame.");
    from_frame["key"] = "guess";
    EXPECT_EQ(call("quillmoor://app/home/", from_frame)["ok"], false);

    EXPECT_EQ(nlohmann::json::parse(bridge.handle("quillmoor://app/", "not json"))["error"],
              "The shell could not read the command message.");
    // Still the one run of the good call: none of the refusals in between reached the handler.
    EXPECT_EQ(recorder.runs, 1);
}

TEST(BridgeScript, OffersBenchmarkMarksOnlyInABenchmarkRun) {
    const std::vector<std::string> origins{"quillmoor://app"};
    // Without the fourth argument the script has no trace of the benchmark function, so ordinary
    // pages cannot find it.
    EXPECT_EQ(bridge_script("h", "k", origins).find("benchMark"), std::string::npos);
    const auto bench = bridge_script("h", "k", origins, true);
    EXPECT_NE(bench.find("benchMark: (name, data) => call(\"bench_mark\""), std::string::npos);
}

TEST(Bridge, OriginOfAnAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"quillmoor://app/home/?x=1", "quillmoor://app"},
        {"QUILLMOOR://App", "quillmoor://app"},
        {"http://localhost:1420/home/", "http://localhost:1420"},
        {"http://user@evil.test:80/x", "http://evil.test:80"},
        {"about:blank", ""},
        {"://nothing", ""},
        {"file:///etc/passwd", ""},
    };
    for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

}  // namespace
}  // namespace quillmoor
