// The supervisor and the process layer against real Windows processes and sockets (under Wine
// here): the fake service built beside these tests is copied in as the bundled interpreter of a
// temporary install folder whose path has blanks and letters beyond ASCII.
#include "sim_platform.hpp"
#include "tolved_process.hpp"
#include "windows_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using sim::eventually;

// Written to the token file by the RealService fixture, whose destructor searches the whole log
// for it.
constexpr const char* kToken = "tok-7f3a9c2e-never-logged";

// Both ends are included: numbered(71, 120) gives 50 lines.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

fs::path beside_tests(const char* name) {
    windows::WindowsEnvironment env;
    return wide_path(env.executable_folder().value()) / name;
}

// Everything the process writes to the pipe until it ends.
std::string read_all(ByteStream& stream) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        // A read of 0 bytes is the end of the pipe. A failed read ends the loop as well, and what
        // has arrived so far is returned.
        auto got = stream.read(buffer);
        if (!got || got.value() == 0) return text;
        text.append(buffer.data(), got.value());
    }
}

// Gives 0 when the file is missing or holds no number yet, which grandchild() takes as a sign to
// try again.
std::uint32_t read_pid(const fs::path& file) {
    std::uint32_t pid = 0;
    std::ifstream in(file);
    in >> pid;
    return pid;
}

class RealService : public ::testing::Test {
protected:
    RealService() {
        install = dir.path() / "install";
        fs::create_directories(install / "python");
        // The fake stands where the bundled interpreter is looked for, so launches through the
        // supervisor and through launch() run the same program.
        fs::copy_file(beside_tests(FAKE_TOLVED_PATH), install / "python" / "python.exe");
        write_file(dir.path() / "data" / "auth" / "tolved_token.json", std::string(R"({"token": ")") + kToken + "\"}");
        set_env("QUILLMOOR_DATA_DIR", utf8(dir.path() / "data"));
        set_env("FAKE_TOLVED_PIDFILE", utf8(dir.path() / "grandchild.pid"));
        // Cleared so that no value from the surrounding environment is inherited; a test that
        // wants one passes it in env_changes.
        set_env("QUILLMOOR_LAUNCH_MODE", std::nullopt);
    }
    ~RealService() override {
        // The supervisor goes first, so that the lines it logs while stopping are searched for the
        // token too.
        tolved.reset();
        EXPECT_FALSE(log->any_contains(kToken)) << "the token must never be logged";
    }
    ShellPlatform platform() {
        return ShellPlatform{native.processes, native.files, native.sockets, native.env, native.clock, log,
                             PathStyle::Windows};
    }
    // The mode is set in the shell's own environment, which the service inherits at start(), so it
    // must be in place before then. The reference holds until the next make() or a reset of
    // tolved.
    TolvedProcess& make(const char* mode) {
        set_env("FAKE_TOLVED_MODE", mode);
        tolved = std::make_unique<TolvedProcess>(platform(),
                                                 TolvedSettings{port, utf8(install), BuildKind::Release, std::nullopt});
        return *tolved;
    }
    // Reads the pid out of the supervisor's log line. The answer is 0 when no such line exists,
    // which the tests use as proof that nothing was started.
    std::uint32_t started_pid() const {
        static const std::regex started(R"(\[shell\] tolved started \(pid=(\d+), python=.*\))");
        for (const auto& line : log->lines()) {
            std::smatch m;
            if (std::regex_match(line, m, started)) return static_cast<std::uint32_t>(std::stoul(m[1]));
        }
        return 0;
    }
    std::uint32_t grandchild() const {
        std::uint32_t pid = 0;
        // The assignment inside the condition keeps the last value read, so pid is set once the
        // poll succeeds and stays 0 if it runs out of time.
        EXPECT_TRUE(eventually([&] { return (pid = read_pid(dir.path() / "grandchild.pid")) > 0; }));
        return pid;
    }
    // Launches the fake directly, its error output captured.
    std::unique_ptr<Process> launch(LaunchOptions options) {
        options.program = utf8(install / "python" / "python.exe");
        options.capture_stderr = true;
        auto spawned = native.processes.spawn(options);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and callers have to check for null.
        if (!spawned) ADD_FAILURE() << spawned.error();
        return spawned ? std::move(spawned).value() : nullptr;
    }

    TempDir dir;
    fs::path install;
    std::uint16_t port = free_port();
    windows::WindowsPlatform native;
    std::shared_ptr<sim::CaptureLog> log = std::make_shared<sim::CaptureLog>();
    // Declared last and so destroyed first, while the log, the platform and the folder it works
    // with still exist.
    std::unique_ptr<TolvedProcess> tolved;
};

TEST_F(RealService, LaunchesRelaysProbesAndStopsTheWholeTree) {
    auto& t = make("tree");
    t.start();
    const std::uint32_t pid = started_pid();
    ASSERT_GT(pid, 0u);
    EXPECT_TRUE(log->has("[shell] using bundled Python: " + utf8(install / "python" / "python.exe")));
    EXPECT_TRUE(t.is_local());
    ASSERT_TRUE(eventually([&] { return t.health().status == "running"; })) << "the probe reaches it over Winsock";
    const std::vector<std::string> listening{"listening on " + std::to_string(port)};
    EXPECT_TRUE(eventually([&] { return t.tail_copy() == listening; }));
    EXPECT_TRUE(log->has("[tolved] listening on " + std::to_string(port)));
    const std::uint32_t child = grandchild();
    // Checked before the stop, so that the child's absence afterwards can be put down to the stop.
    ASSERT_TRUE(is_running(child));

    t.stop();
    EXPECT_TRUE(log->has("[shell] stopping tolved tree (pid=" + std::to_string(pid) + ")"));
    // Wine's taskkill knows no /T and answers 1; Windows' answers 0. Either way the job ends the rest.
    const std::regex taskkill(R"(\[shell\] taskkill /F /T /PID )" + std::to_string(pid) + R"( -> exit code: \d+)");
    // Kept in a variable so that begin() and end() below belong to the same container.
    const auto lines = log->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return std::regex_match(line, taskkill); }),
              1);
    // This asks more than is_running() would: an ended process can stay listed while someone holds
    // a handle to it, so those handles have to be released as well.
    EXPECT_TRUE(eventually([&] { return !is_listed(pid) && !is_listed(child); })) << "nothing of the tree is left";
    EXPECT_EQ(t.health().error, "tolved process is not running");
}

TEST_F(RealService, TheServiceRunsWithoutAConsoleWindow) {
    LaunchOptions options;
    options.env_changes = {EnvChange::set("FAKE_TOLVED_MODE", "console")};
    options.no_console = true;
    auto process = launch(options);
    ASSERT_TRUE(process);
    // A console of its own (CREATE_NO_WINDOW), not the shell's, and no window for it.
    EXPECT_EQ(read_all(*process->take_error_pipe()), "console: window=none, processes=1\n");
    // The wait comes after the pipe has been read to its end; the other way round, a process with
    // more output than the pipe holds would block and never exit.
    EXPECT_EQ(process->wait().value(), ExitStatus::code(0));
}

TEST_F(RealService, TheLaunchGetsItsArgumentsAndEnvironmentExactly) {
    // Each argument is hard on quoting in its own way: blanks, inner quotes, a final backslash
    // that would escape a closing quote, an empty argument that must not vanish, and a character
    // that takes two UTF-16 units.
    const std::vector<std::string> args = {"-m", "two words", "say \"hi\"", "C:\\trailing\\", "",
                                           "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\xa6\x8a"};
    const std::string value = "a=b=c caf\xc3\xa9 \xf0\x9f\xa6\x8a";
    // The launch below names this variable in lower case, so the new value must replace the
    // inherited one and not stand beside it.
    set_env("FAKE_TOLVED_ECHO", "inherited");
    set_env("PYTHONPATH", "C:\\elsewhere");

    LaunchOptions options;
    options.args = args;
    options.env_changes = {EnvChange::set("FAKE_TOLVED_MODE", "args"), EnvChange::set("fake_tolved_echo", value)};
    auto set = launch(options);
    ASSERT_TRUE(set);
    // The fake prints one argument to a line, the empty one as an empty line, and then the value
    // of the variable.
    std::string expected;
    for (const auto& arg : args) expected += arg + "\n";
    EXPECT_EQ(read_all(*set->take_error_pipe()), expected + value + "\n")
        << "names match without regard to case, as Windows has them";

    // Removed, in whatever case it is named.
    options.env_changes = {EnvChange::set("FAKE_TOLVED_MODE", "args"), EnvChange::remove("Fake_Tolved_Echo")};
    // With no arguments, the state of the variable is all the output there is.
    options.args = {};
    auto removed = launch(options);
    ASSERT_TRUE(removed);
    EXPECT_EQ(read_all(*removed->take_error_pipe()), "(unset)\n");

    // What no environment block can carry is refused before anything starts.
    options.env_changes = {EnvChange::set("A=B", "x")};
    EXPECT_EQ(native.processes.spawn(options).error(), "not an environment variable name: A=B");
    options.env_changes = {EnvChange::set("X", "bad \xff")};
    EXPECT_EQ(native.processes.spawn(options).error(), "the value of X is not valid UTF-8");
    set_env("FAKE_TOLVED_ECHO", std::nullopt);
    set_env("PYTHONPATH", std::nullopt);
}

TEST_F(RealService, AProgramThatDoesNotExistIsReportedWithTheSystemsText) {
    LaunchOptions options;
    // The folder is missing as well as the program, and the system may report either one. launch()
    // is of no use here, since it replaces the program and counts a failed spawn as a test
    // failure.
    options.program = utf8(dir.path() / "missing" / "python.exe");
    auto spawned = native.processes.spawn(options);
    ASSERT_FALSE(spawned);
    EXPECT_TRUE(spawned.error() == windows::error_text(ERROR_PATH_NOT_FOUND) ||
                spawned.error() == windows::error_text(ERROR_FILE_NOT_FOUND))
        << spawned.error();
}

TEST_F(RealService, AServiceThatExitsReportsItsCodeAndLastLines) {
    auto& t = make("exit:3");
    t.start();
    // Waits for the last of the 120 lines, so the relay has seen all the output before the tail is
    // checked.
    ASSERT_TRUE(log->wait_for("[tolved] line 120"));
    ASSERT_TRUE(eventually([&] { return t.health().status == "failed"; }));
    EXPECT_EQ(t.health().error, "tolved exited: exit code: 3");
    // The tail holds the last 50 lines: 71 to 120.
    EXPECT_TRUE(eventually([&] { return t.health().log_tail == numbered(71, 120); }));
    // The same object is started again in another mode. The tail below must hold only the new
    // line, so a start has to drop the lines and the failure of the run before.
    set_env("FAKE_TOLVED_MODE", "serve");
    t.start();
    ASSERT_TRUE(eventually([&] { return t.health().status == "running"; }));
    const std::vector<std::string> listening{"listening on " + std::to_string(port)};
    EXPECT_TRUE(eventually([&] { return t.tail_copy() == listening; }));
}

TEST_F(RealService, OutputThatIsNotUtf8EndsTheRelayAndClosesThePipe) {
    auto& t = make("invalid-utf8");
    t.start();
    // The fake exits with 7 once its writes find the pipe closed.
    ASSERT_TRUE(eventually([&] { return t.health().status == "failed"; }));
    EXPECT_EQ(t.health().error, "tolved exited: exit code: 7");
    // The line ahead of the invalid bytes is kept, and nothing after them is relayed, even if the
    // rest is valid.
    EXPECT_EQ(t.tail_copy(), std::vector<std::string>{"before"});
    EXPECT_FALSE(log->has("[tolved] after"));
}

TEST_F(RealService, ALineThatNeverEndsIsRelayedInPieces) {
    auto& t = make("endless-line");
    t.start();
    ASSERT_TRUE(eventually([&] { return t.health().status == "failed"; }));
    // Filled inside the condition below, so that the checks look at the same copy whose size was
    // found to be 3.
    std::vector<std::string> tail;
    ASSERT_TRUE(eventually([&] { return (tail = t.tail_copy()).size() == 3; }));
    EXPECT_EQ(tail[0], std::string(kMaxRelayedLineBytes, 'x'));
    EXPECT_EQ(tail[1], std::string(kMaxRelayedLineBytes, 'x'));
    // The fake writes 150000 bytes without a line end: two full pieces and the rest. Three pieces
    // come out only while the limit is at least 50000 and below 75000, so changing it beyond that
    // means changing this test.
    EXPECT_EQ(tail[2], std::string(150000 - 2 * kMaxRelayedLineBytes, 'x')) << "the unterminated end is kept";
}

TEST_F(RealService, ACompatibleServiceAlreadyRunningIsReusedAndLeftRunning) {
    LaunchOptions options;
    options.args = {"-m", "tolved", "--port", std::to_string(port)};
    options.env_changes = {EnvChange::set("FAKE_TOLVED_MODE", "serve"), EnvChange::set("QUILLMOOR_LAUNCH_MODE", "desktop")};
    auto other = launch(options);
    ASSERT_TRUE(other);
    // The other service must answer before the supervisor starts, or the port would look free and
    // a second one would be launched.
    ASSERT_TRUE(eventually([&] { return probe_service(platform(), port, 500ms) == ProbeOutcome::Ours; }));

    auto& t = make("serve");
    t.start();
    EXPECT_EQ(started_pid(), 0u);
    EXPECT_FALSE(t.is_local());
    EXPECT_EQ(t.health(), (HealthRecord{"running", std::nullopt, {}}));
    // Destroys the supervisor, which for a service it did not start must only log and let go.
    tolved.reset();
    EXPECT_TRUE(log->has("[shell] tolved is external, leaving it running"));
    auto ended = other->has_ended();
    ASSERT_TRUE(ended) << ended.error();
    // The outer result says whether the question could be answered; the empty inner value says
    // that the process has not ended.
    EXPECT_FALSE(ended.value().has_value()) << "a reused service keeps running";
    // The supervisor left it alone, so the test has to end it; the exit code 1 shows that this
    // call was what did so.
    EXPECT_TRUE(other->terminate(1));
    EXPECT_EQ(other->wait().value(), ExitStatus::code(1));
}

TEST_F(RealService, ForeignListenersAreRefusedAndNothingIsStarted) {
    const std::string good = "HTTP/1.0 200 OK\r\n\r\n{\"service\": \"tolved\", \"launch_mode\": \"desktop\"}";
    struct Case {
        const char* name;
        std::function<void(SOCKET)> answer;
        ProbeOutcome expected;
    };
    // The first case proves that a listener of this kind can pass, so the others fail because of
    // what they answer. The slow one sends the same good reply, but after 2500 ms against a limit
    // of 500 ms.
    const Case cases[] = {
        {"answers like the service", [&](SOCKET c) { read_request(c); send_text(c, good); }, ProbeOutcome::Ours},
        {"answers garbage", [](SOCKET c) { read_request(c); send_text(c, "\x16\x03\x01 garbage\r\n\r\n{{{"); },
         ProbeOutcome::Foreign},
        {"answers slowly", [&](SOCKET c) { read_request(c); std::this_thread::sleep_for(2500ms); send_text(c, good); },
         ProbeOutcome::Foreign},
        {"closes at once", [](SOCKET) {}, ProbeOutcome::Foreign},
    };
    EXPECT_EQ(probe_service(platform(), port, 500ms), ProbeOutcome::Free) << "nothing listens";
    for (const auto& c : cases) {
        // Each round binds the same port again, which works because the listener closes its socket
        // at the end of the round.
        ForeignListener listener(port, c.answer);
        ASSERT_TRUE(listener.ok()) << c.name;
        EXPECT_EQ(probe_service(platform(), port, 500ms), c.expected) << c.name;
    }

    // Stays open to the end of the test, so that start() meets a port in use by something that is
    // not the service.
    ForeignListener garbage(port, [](SOCKET c) { read_request(c); send_text(c, "nope"); });
    auto& t = make("serve");
    t.start();
    EXPECT_EQ(started_pid(), 0u);
    EXPECT_EQ(t.health().error, port_in_use_text(port));
    EXPECT_FALSE(t.is_local());
}

// The job of a launch, seen from the process layer: what the service starts joins it, and the stop
// leaves it empty, even when the service has already ended and left its child behind (which
// taskkill /T cannot find from an ended parent).
TEST_F(RealService, TheJobHoldsTheWholeTreeAndTheStopEmptiesIt) {
    for (const char* mode : {"tree", "orphan"}) {
        // Otherwise grandchild() could return the pid the previous mode left behind.
        std::filesystem::remove(dir.path() / "grandchild.pid");
        LaunchOptions options;
        options.args = {"-m", "tolved", "--port", std::to_string(free_port())};
        options.env_changes = {EnvChange::set("FAKE_TOLVED_MODE", mode)};
        options.no_console = true;
        options.die_with_shell = true;
        auto service = launch(options);
        ASSERT_TRUE(service) << mode;
        // A failed assertion leaves the loop early, and this guard then ends the service.
        const EndedAtScopeExit service_ends(*service);
        const std::uint32_t child = grandchild();
        // The console host that serves a process without a console window may share its job (Wine
        // puts it there); it is the system's, not the tree's.
        auto members = [&] {
            auto ids = native.processes.job_members(*service);
            EXPECT_TRUE(ids) << ids.error();
            std::set<std::uint32_t> tree;
            const auto names = program_names();
            for (const std::uint32_t id : ids ? ids.value() : std::vector<std::uint32_t>{}) {
                const auto name = names.find(id);
                // An id that is missing from the names, as when a process starts or ends between
                // the two queries, is kept, so that nothing unknown is passed over. _wcsicmp gives
                // 0 for equal names.
                if (name == names.end() || _wcsicmp(name->second.c_str(), L"conhost.exe") != 0) tree.insert(id);
            }
            return tree;
        };
        auto all_members = [&] {
            auto ids = native.processes.job_members(*service);
            // A failed query counts as one member, so it can never pass for an empty job. The
            // console host is counted here too, unlike in members().
            return ids ? ids->size() : std::size_t{1};
        };
        if (std::string(mode) == "tree") {
            EXPECT_TRUE(eventually([&] { return members() == std::set<std::uint32_t>{service->id(), child}; })) << mode;
        } else {
            // In the "orphan" mode the service has exited with 0 and its child is alone in the
            // job, so the stop has to work through the job and not through the parent.
            ASSERT_TRUE(eventually([&] { return members() == std::set<std::uint32_t>{child}; })) << mode;
            EXPECT_EQ(service->has_ended().value(), ExitStatus::code(0));
        }
        auto stopped = native.processes.stop_tree(*service);
        ASSERT_TRUE(stopped) << stopped.error();
        EXPECT_TRUE(eventually([&] { return all_members() == 0; })) << mode;
        EXPECT_TRUE(eventually([&] { return !is_running(child) && !is_listed(child); })) << mode;
        ASSERT_TRUE(service->wait());
        EXPECT_FALSE(native.processes.stop_tree(*service)) << "refused once waited for";
    }
}

// A shell killed without warning stops nothing itself: the system closes its handle to the job, and
// the job ends the service and what the service started.
TEST_F(RealService, TheServiceTreeEndsWithAShellThatIsKilled) {
    // The fake shell inherits this and hands it on to the service it starts.
    set_env("FAKE_TOLVED_MODE", "tree");
    LaunchOptions options;
    options.program = utf8(beside_tests(FAKE_SHELL_PATH));
    options.args = {utf8(install), std::to_string(port)};
    options.capture_stderr = true;
    auto launched = native.processes.spawn(options);
    ASSERT_TRUE(launched) << launched.error();
    Process& shell = *launched.value();
    const EndedAtScopeExit shell_ends(shell);
    auto output = shell.take_error_pipe();
    std::string text;
    std::array<char, 4096> buffer{};
    while (text.find("[fake-shell] ready\n") == std::string::npos) {
        auto got = output->read(buffer);
        // Without this check, a shell that ends before it is ready would keep the loop reading an
        // ended pipe for ever.
        ASSERT_TRUE(got && got.value() > 0) << text;
        text.append(buffer.data(), got.value());
    }
    std::smatch m;
    // The match points into text, which must therefore stay unchanged until the pid has been taken
    // from it.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(tolved started \(pid=(\d+))"))) << text;
    const auto service = static_cast<std::uint32_t>(std::stoul(m[1]));
    const std::uint32_t child = grandchild();
    // Gives the service time to end wrongly if its life were tied to the thread that launched it.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(is_running(service)) << "the service outlives the thread that started it";
    EXPECT_TRUE(is_running(child));

    ASSERT_TRUE(shell.terminate(9));
    // Code 9 shows that the shell was ended by the call above and did not exit by itself, which
    // would have let it stop the service in the normal way.
    EXPECT_EQ(shell.wait().value(), ExitStatus::code(9));
    EXPECT_TRUE(eventually([&] { return !is_listed(service) && !is_listed(child); }));
}

}  // namespace
}  // namespace quillmoor
