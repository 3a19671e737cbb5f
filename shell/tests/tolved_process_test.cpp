/*
 * Runs TolvedProcess against a simulated world, and the stderr relay against scripted pipes, so no
 * real process, port or file is touched. A supervisor test first sets up files, listeners and
 * spawn results, then calls start, health or stop, and last compares the recorded launches,
 * process calls and log lines. Start depends on what answers on the port: nothing leads to a
 * launch, a compatible service is reused, and anything else is refused. The ServiceOutput tests
 * call relay_service_output on their own thread, while the supervisor's relays run on other
 * threads, so those tests wait before they look at output.
 */
#include "sim_platform.hpp"
#include "text.hpp"
#include "tolved_process.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
// The expected launch arguments and the port-in-use message spell 9410 out as text, so a new value
// here has to be repeated there.
constexpr std::uint16_t kPort = 9410;
const std::string kInstall = "C:\\Program Files\\Quillmoor";
const std::string kPython = kInstall + "\\python\\python.exe";
const std::string kProject = "D:\\src\\quillmoor";

// Both ends are included: numbered(71, 120) gives 50 lines.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

class Supervisor : public ::testing::Test {
protected:
    // The bundled Python is deliberately absent from this common setup. A test that expects a
    // normal release launch adds kPython itself, and the failure and fallback tests rely on it
    // missing.
    Supervisor() {
        world.env.vars = {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}};
        world.files.add_file("C:\\Users\\ana\\AppData\\Local\\Quillmoor\\auth\\tolved_token.json",
                             R"({"token":"tok-123"})");
    }
    // The new object is built before the old one is destroyed, and destroying the old one stops
    // any process it owns. References returned earlier dangle after a second call. The world is
    // kept, so files, launches and log lines carry over. Passing nullopt for install means the
    // install folder is unknown.
    TolvedProcess& make(BuildKind build = BuildKind::Release, std::optional<std::string> install = kInstall) {
        tolved = std::make_unique<TolvedProcess>(world.platform(),
                                                 TolvedSettings{kPort, std::move(install), build, kProject});
        return *tolved;
    }
    // The shell's own lines carry this prefix, while relayed service output is logged under
    // "[tolved] " and is looked up directly in the log.
    bool logged(const std::string& text) const { return world.log->has("[shell] " + text); }

    // Must stay declared before tolved. Members are destroyed in reverse order, and the
    // TolvedProcess destructor still calls into the simulated processes and log.
    sim::World world{PathStyle::Windows};
    std::unique_ptr<TolvedProcess> tolved;
};

// No listener is set, so the port refuses and start goes on to launch. All the optional add-ons
// are present, which makes this the fullest environment a launch gets here.
TEST_F(Supervisor, LaunchesTheBundledPythonWithTheServiceEnvironment) {
    world.files.add_file(kPython);
    world.files.add_folder(kInstall + "\\bundles");
    world.files.add_file(kInstall + "\\node\\node.exe");
    world.files.add_file(kInstall + "\\whatsapp-sidecar\\index.js");
    world.files.add_file(kInstall + "\\browser-runtime\\node_modules\\@playwright\\mcp\\cli.js");
    auto& t = make();
    t.start();

    ASSERT_EQ(world.processes.launches.size(), 1u);
    const LaunchOptions& launch = world.processes.launches[0];
    EXPECT_EQ(launch.program, kPython);
    EXPECT_EQ(launch.args, (std::vector<std::string>{"-m", "tolved", "--port", "9410"}));
    EXPECT_TRUE(launch.no_console);
    EXPECT_TRUE(launch.capture_stderr);
    EXPECT_TRUE(launch.own_process_group);
    EXPECT_TRUE(launch.die_with_shell);
    // Flattened to pairs so that one comparison checks names, values and order together. A nullopt
    // value means the variable is removed from the child's environment, not set to empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    for (const auto& c : launch.env_changes) env.emplace_back(c.name, c.value);
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
        {"PYTHONHOME", std::nullopt},
        {"PYTHONPATH", std::nullopt},
        {"SSLKEYLOGFILE", std::nullopt},
        {"CLAUDECODE", std::nullopt},
        {"QUILLMOOR_LAUNCH_MODE", "desktop"},
        {"TOLVE_BUNDLES_ROOT", kInstall + "\\bundles"},
        {"TOLVE_SIDECAR_NODE_BIN", kInstall + "\\node\\node.exe"},
        {"TOLVE_SIDECAR_APP_DIR", kInstall + "\\whatsapp-sidecar"},
        {"TOLVE_BROWSER_RUNTIME_DIR", kInstall + "\\browser-runtime"},
    };
    EXPECT_EQ(env, expected);

    EXPECT_TRUE(logged("using bundled Python: " + kPython));
    EXPECT_TRUE(logged("TOLVE_BUNDLES_ROOT=" + kInstall + "\\bundles"));
    EXPECT_TRUE(logged("TOLVE_SIDECAR_NODE_BIN=" + kInstall + "\\node\\node.exe"));
    EXPECT_TRUE(logged("TOLVE_BROWSER_RUNTIME_DIR=" + kInstall + "\\browser-runtime"));
    EXPECT_TRUE(logged("tolved started (pid=101, python=" + kPython + ")"));
    EXPECT_TRUE(t.is_local());
    // The process is alive but nothing answers on the port yet, which counts as "starting", with
    // no error and an empty tail.
    EXPECT_EQ(t.health(), (HealthRecord{"starting", std::nullopt, {}}));
}

// Each add-on is missing in a different way: no bundles folder, a node.exe without its sidecar
// program, and a folder where cli.js should be a file. The launch still happens, just without the
// matching variables.
TEST_F(Supervisor, MissingAddOnsAreSkippedWithALine) {
    world.files.add_file(kPython);
    world.files.add_file(kInstall + "\\node\\node.exe");                           // sidecar program missing
    world.files.add_folder(kInstall + "\\browser-runtime\\node_modules\\@playwright\\mcp\\cli.js");  // not a file
    make().start();
    ASSERT_EQ(world.processes.launches.size(), 1u);
    // rfind with position 0 can match only at the start of the name, so npos means the name does
    // not begin with TOLVE_.
    for (const auto& c : world.processes.launches[0].env_changes) {
        EXPECT_EQ(c.name.rfind("TOLVE_", 0), std::string::npos) << c.name;
    }
    EXPECT_TRUE(logged("bundled skills not found at " + kInstall + "\\bundles, skipping env"));
    EXPECT_TRUE(logged("bundled WhatsApp sidecar not found under " + kInstall + ", skipping env"));
    EXPECT_TRUE(logged("bundled browser runtime not found under " + kInstall + ", skipping env"));
}

// Start finds a service that identifies itself as compatible, so it launches nothing and marks the
// service as not local. That flag is what makes stop leave it alone.
TEST_F(Supervisor, ReusesACompatibleServiceAndNeverStopsIt) {
    world.sockets.listeners[kPort] = sim::SimSockets::desktop_service();
    auto& t = make();
    t.start();
    EXPECT_TRUE(world.processes.launches.empty());
    EXPECT_FALSE(t.is_local());
    // Taken after start's own probe, so a difference later could come only from health.
    const int connects = world.sockets.connects;
    EXPECT_EQ(t.health(), (HealthRecord{"running", std::nullopt, {}}));
    EXPECT_EQ(world.sockets.connects, connects) << "a reused service is not probed by the health check";
    // The probe made by start allows 5 seconds, while the health check of an owned process allows
    // 500 ms.
    EXPECT_EQ(world.sockets.connect_timeouts.front(), 5000ms);
    t.stop();
    EXPECT_TRUE(logged("tolved is external, leaving it running"));
    EXPECT_TRUE(world.processes.calls.empty());
}

// Python is installed here, so the absent launch is due to the listener alone. Something accepts
// the connection but answers the identity request with a 404, and that must not be taken for a
// free port.
TEST_F(Supervisor, RefusesAForeignListener) {
    world.files.add_file(kPython);
    world.sockets.listeners[kPort].answer.push_back({"HTTP/1.1 404 Not Found\r\n\r\n"});
    auto& t = make();
    t.start();
    EXPECT_TRUE(world.processes.launches.empty());
    EXPECT_EQ(t.health(), (HealthRecord{"failed",
                                        "Another or older service is using port 9410. Stop that service in the app or "
                                        "terminal that started it, then click Retry. Quillmoor cannot safely reuse it "
                                        "and has not stopped it.",
                                        {}}));
    EXPECT_FALSE(t.is_local());
}

// Each block makes its own supervisor. The first has no install folder at all; the second has one,
// but no python.exe inside it. A release build stops there and does not look for another Python.
TEST_F(Supervisor, FailuresBeforeTheLaunchAreRecorded) {
    {
        auto& t = make(BuildKind::Release, std::nullopt);
        t.start();
        EXPECT_EQ(t.health().error, "Quillmoor couldn't find its install folder, so it can't start its bundled "
                                    "Python. Reinstall Quillmoor.");
    }
    {
        auto& t = make(BuildKind::Release);
        t.start();
        EXPECT_EQ(t.health().error, "Quillmoor's bundled Python is missing: " + kPython +
                                        ". If Quillmoor is still installing or updating, wait for it to finish, then "
                                        "click Retry. Otherwise, reinstall Quillmoor.");
    }
    EXPECT_TRUE(world.processes.launches.empty());
}

// The bundled Python is missing here too, but a development build goes on to the project's venv
// and then to plain "python". The log and the health error name the chosen source, as in "python
// (system)".
TEST_F(Supervisor, DevelopmentBuildsFallBackToTheProjectVenvThenTheSystemPython) {
    const std::string venv = kProject + "\\.venv\\Scripts\\python.exe";
    world.files.add_file(venv);
    make(BuildKind::Development).start();
    ASSERT_EQ(world.processes.launches.size(), 1u);
    EXPECT_EQ(world.processes.launches[0].program, venv);
    EXPECT_TRUE(logged("no bundled Python (dev build), falling back"));
    EXPECT_TRUE(logged("using project venv: " + venv));
    EXPECT_TRUE(logged("tolved started (pid=101, python=" + venv + " (.venv))"));
    // Only the shipped runtime has the other Python variables removed.
    EXPECT_EQ(world.processes.launches[0].env_changes.front().name, "CLAUDECODE");

    // The same supervisor is started again, so it chooses its Python afresh and finds the venv
    // gone. The simulated spawn records its options even when it fails, hence the second launch
    // entry below.
    world.files.remove(venv);
    world.processes.spawn_error = "program not found";
    tolved->start();
    ASSERT_EQ(world.processes.launches.size(), 2u);
    EXPECT_EQ(world.processes.launches[1].program, "python");
    EXPECT_TRUE(logged("no .venv at " + venv + ", using system python"));
    EXPECT_TRUE(logged("failed to start tolved: program not found (python=python (system))"));
    EXPECT_EQ(tolved->health(), (HealthRecord{"failed", "program not found (Python: python (system))", {}}));
    // A failed spawn leaves nothing owned, so the flag set by the first start is cleared.
    EXPECT_FALSE(tolved->is_local());
}

// The tree goes first, while the parent still exists to find its children by. The process itself
// is then terminated and waited for, even though the tree stop reported success.
TEST_F(Supervisor, StopKillsTheTreeThenTheProcess) {
    world.files.add_file(kPython);
    auto& t = make();
    t.start();
    t.stop();
    EXPECT_TRUE(logged("stopping tolved tree (pid=101)"));
    EXPECT_TRUE(logged("taskkill /F /T /PID 101 -> exit code: 0"));
    EXPECT_EQ(world.processes.calls, (std::vector<std::string>{"stop_tree 101", "terminate 101", "wait 101"}));
    // The slot is empty now: a second stop (the exit event after exit-requested) finds nothing.
    t.stop();
    EXPECT_EQ(world.processes.calls.size(), 3u);
    EXPECT_TRUE(t.is_local()) << "Stop leaves the flag to the next Start";
    EXPECT_EQ(t.health().error, "tolved process is not running");
}

// Terminate and wait do not depend on the tree stop: when that command cannot run, the error is
// logged and the other two calls follow as usual.
TEST_F(Supervisor, ATreeStopThatCannotRunIsLoggedAndTheProcessStillEnds) {
    world.files.add_file(kPython);
    world.processes.tree_stop_result = Error{"The system cannot find the file specified. (os error 2)"};
    make().start();
    tolved.reset();  // dropping the record stops what it owns
    EXPECT_TRUE(logged("taskkill failed: The system cannot find the file specified. (os error 2)"));
    EXPECT_EQ(world.processes.calls, (std::vector<std::string>{"stop_tree 101", "terminate 101", "wait 101"}));
}

// Start may be called while a process is running; it stops that one first. Simulated pids count up
// from 101, so 102 is the second launch.
TEST_F(Supervisor, RestartStopsTheOldTreeBeforeTheNewLaunch) {
    world.files.add_file(kPython);
    auto& t = make();
    t.start();
    t.start();
    ASSERT_EQ(world.processes.launches.size(), 2u);
    EXPECT_EQ(world.processes.calls, (std::vector<std::string>{"stop_tree 101", "terminate 101", "wait 101"}));
    EXPECT_TRUE(logged("tolved started (pid=102, python=" + kPython + ")"));
}

// Walks one process through its states: alive but silent, answering, exited, and impossible to
// query.
TEST_F(Supervisor, HealthOfAnOwnedProcess) {
    world.files.add_file(kPython);
    auto pipe = std::make_shared<sim::ScriptedPipe>();
    world.processes.next_pipe = pipe;
    auto& t = make();
    t.start();
    // The record is shared with the simulated process, so setting its fields below changes what
    // the supervisor sees at its next health call.
    auto state = world.processes.last();

    EXPECT_EQ(t.health(), (HealthRecord{"starting", std::nullopt, {}}));
    EXPECT_EQ(world.sockets.connect_timeouts.back(), 500ms);
    world.sockets.listeners[kPort] = sim::SimSockets::desktop_service();
    EXPECT_EQ(t.health(), (HealthRecord{"running", std::nullopt, {}}));

    pipe->write("Traceback (most recent call last):\r\nValueError: boom\n");
    pipe->close();
    // The relay fills the tail from another thread. Without this wait the health record below
    // could be compared while the tail is still short. The two lines arrive without their \r\n or
    // \n.
    ASSERT_TRUE(sim::eventually([&] { return t.tail_copy().size() == 2; }));
    state->ended = ExitStatus::code(1);
    EXPECT_EQ(t.health(), (HealthRecord{"failed", "tolved exited: exit code: 1",
                                        {"Traceback (most recent call last):", "ValueError: boom"}}));
    // Small codes are shown in decimal and this one in hex, so both forms are pinned.
    state->ended = ExitStatus::code(0xC0000409);
    EXPECT_EQ(t.health().error, "tolved exited: exit code: 0xc0000409");
    // The exit status is still set, so this also shows that a failed query wins over a known exit.
    state->query_error = "Access is denied. (os error 5)";
    EXPECT_EQ(t.health().error, "could not query tolved status: Access is denied. (os error 5)");
}

// Both relays are alive at once after the restart. Each write waits for its log line before the
// next, which fixes the interleaving as old 1, new 1, old 2, new 2.
TEST_F(Supervisor, ARestartsOldOutputIsEchoedButNeverEntersTheNewTail) {
    world.files.add_file(kPython);
    auto old_pipe = std::make_shared<sim::ScriptedPipe>();
    auto new_pipe = std::make_shared<sim::ScriptedPipe>();
    world.processes.next_pipe = old_pipe;
    auto& t = make();
    t.start();
    old_pipe->write("old 1\n");
    ASSERT_TRUE(world.log->wait_for("[tolved] old 1"));

    // A pipe is handed over when the process is spawned, so it has to be in place before start.
    world.processes.next_pipe = new_pipe;
    t.start();
    new_pipe->write("new 1\n");
    ASSERT_TRUE(world.log->wait_for("[tolved] new 1"));
    old_pipe->write("old 2\n");
    old_pipe->close();
    ASSERT_TRUE(world.log->wait_for("[tolved] old 2"));
    new_pipe->write("new 2\n");
    ASSERT_TRUE(world.log->wait_for("[tolved] new 2"));
    const std::vector<std::string> expected{"new 1", "new 2"};
    // Logging a line and adding it to the tail are separate effects, so seeing the log line is not
    // taken as proof that the tail has it.
    EXPECT_TRUE(sim::eventually([&] { return t.tail_copy() == expected; })) << t.tail_copy().size();
    new_pipe->close();
}

// All the input is written and the pipe closed before the relay runs, because it reads on this
// thread and would otherwise block. Of 120 lines the tail drops the first 70, leaving 71 to 120,
// while the log gets them all.
TEST(ServiceOutput, TheTailKeepsTheLast50Lines) {
    OutputTail tail;
    sim::CaptureLog log;
    sim::ScriptedPipe pipe;
    std::string text;
    for (const auto& line : numbered(1, 120)) text += line + "\n";
    pipe.write(text);
    pipe.close();
    relay_service_output(pipe, tail, tail.begin_generation(), log);
    EXPECT_EQ(tail.lines(), numbered(71, 120));
    EXPECT_EQ(log.lines().size(), 120u);
    EXPECT_EQ(log.lines().front(), "[tolved] line 1");
}

// The empty tail at the end shows two things: beginning a generation clears earlier lines, and a
// relay holding the old number can no longer add any.
TEST(ServiceOutput, AnOlderGenerationIsEchoedOnly) {
    OutputTail tail;
    sim::CaptureLog log;
    const auto old_generation = tail.begin_generation();
    tail.append(old_generation, "kept before the restart");
    tail.begin_generation();
    sim::ScriptedPipe pipe;
    pipe.write("late line\n");
    pipe.close();
    relay_service_output(pipe, tail, old_generation, log);
    EXPECT_TRUE(log.has("[tolved] late line"));
    EXPECT_TRUE(tail.lines().empty());
}

// The pipe is left open on purpose, so returning at all shows that the relay gave up at the bad
// line. That line is dropped whole, and the valid one after it is neither logged nor kept.
TEST(ServiceOutput, StopsAtTheFirstLineThatIsNotUtf8) {
    OutputTail tail;
    sim::CaptureLog log;
    sim::ScriptedPipe pipe;
    pipe.write("fine\r\nbad \xff\xfe line\nnever read\n");
    relay_service_output(pipe, tail, tail.begin_generation(), log);  // returns without waiting for more
    EXPECT_EQ(tail.lines(), std::vector<std::string>{"fine"});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[tolved] fine"});
}

// A last line without a newline is kept only on a normal close. After a read error "partial" is
// discarded, since it may be cut short.
TEST(ServiceOutput, EndsOnAReadErrorAndKeepsAnUnterminatedLastLineAtTheEnd) {
    OutputTail tail;
    sim::CaptureLog log;
    sim::ScriptedPipe failing;
    failing.write("one\npartial");
    failing.fail("Broken pipe");
    relay_service_output(failing, tail, tail.begin_generation(), log);
    EXPECT_EQ(tail.lines(), std::vector<std::string>{"one"});

    sim::ScriptedPipe ending;
    ending.write("two\nlast words");
    ending.close();
    // The new generation empties the tail, so "one" from the first pipe is gone.
    relay_service_output(ending, tail, tail.begin_generation(), log);
    EXPECT_EQ(tail.lines(), (std::vector<std::string>{"two", "last words"}));
}

TEST(ServiceOutput, AnEndlessLineIsRelayedInPiecesWithoutSplittingACharacter) {
    OutputTail tail;
    sim::CaptureLog log;
    sim::ScriptedPipe pipe;
    // "é" is two bytes and starts at every odd offset, so a cut at an even length would fall
    // inside one if it were not moved back.
    std::string text = "x";
    while (text.size() < 200000) text += "\xc3\xa9";
    // The text is 200001 bytes: one for the x and two for each further character. Its only newline
    // is at the very end.
    pipe.write(text + "\n");
    pipe.close();
    relay_service_output(pipe, tail, tail.begin_generation(), log);
    const auto pieces = tail.lines();
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (const auto& piece : pieces) {
        // The cut need not fall exactly at the limit, so a piece may run over it by up to 8192
        // bytes.
        EXPECT_LE(piece.size(), kMaxRelayedLineBytes + 8192);
        EXPECT_TRUE(is_valid_utf8(piece));
        joined += piece;
    }
    // Nothing may be lost, repeated or inserted at the cuts. This works only while the text makes
    // at most 50 pieces, because the tail would drop the oldest beyond that.
    EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace quillmoor
