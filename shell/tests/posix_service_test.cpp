// The supervisor against real processes and sockets: the fake service built beside these tests is
// installed as the bundled interpreter of a temporary install folder.
#include "posix_platform.hpp"
#include "posix_test_support.hpp"
#include "sim_platform.hpp"
#include "tolved_process.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <regex>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// The fake service answers 401 unless the request carries this token, and the fixture's destructor
// searches the log for it. Its unusual text keeps other log lines from matching by chance.
constexpr const char* kToken = "tok-7f3a9c2e-never-logged";

// Both ends are included, and the text matches what the fake writes in its exit:N mode.
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

// Each test gets its own install folder, data folder and port, and drives one TolvedProcess
// through make. Child processes inherit the environment set here, which is how the fake learns its
// token folder, its pid file and its mode.
class RealService : public ::testing::Test {
protected:
    RealService() {
        install = dir.path() / "install";
        std::filesystem::create_directories(install / "python" / "bin");
        // The supervisor looks for python/bin/python3 in the install folder on POSIX, so the link
        // makes it start the fake with the arguments meant for the interpreter.
        std::filesystem::create_symlink(FAKE_TOLVED_PATH, install / "python" / "bin" / "python3");
        // The fake finds the token by searching for the literal text "token": " with one space
        // after the colon, so this spacing has to stay.
        write_file(dir.path() / "data" / "auth" / "tolved_token.json", std::string(R"({"token": ")") + kToken + "\"}");
        ::setenv("QUILLMOOR_DATA_DIR", (dir.path() / "data").c_str(), 1);
        ::setenv("FAKE_TOLVED_PIDFILE", (dir.path() / "grandchild.pid").c_str(), 1);
        ::unsetenv("QUILLMOOR_LAUNCH_MODE");
    }
    ~RealService() override {
        // Destroying the supervisor first stops a service it started and lets it log that, so the
        // token check below covers those lines too.
        tolved.reset();
        EXPECT_FALSE(log->any_contains(kToken)) << "the token must never be logged";
    }
    ShellPlatform platform() {
        return ShellPlatform{posix.processes, posix.files, posix.sockets, posix.env, posix.clock, log, PathStyle::Posix};
    }
    // The mode must be in the environment before start launches the child. A test can change the
    // variable later and call start again to have the next launch behave differently.
    TolvedProcess& make(const char* mode) {
        ::setenv("FAKE_TOLVED_MODE", mode, 1);
        tolved = std::make_unique<TolvedProcess>(platform(),
                                                 TolvedSettings{port, install.string(), BuildKind::Release, std::nullopt});
        return *tolved;
    }
    // Returns the pid from the first matching line, or -1 if nothing was started. After a restart
    // it still gives the first process, which is what the restart test needs to find the line
    // about its group being killed.
    int started_pid() const {
        static const std::regex started(R"(\[shell\] tolved started \(pid=(\d+), python=.*\))");
        for (const auto& line : log->lines()) {
            std::smatch m;
            if (std::regex_match(line, m, started)) return std::stoi(m[1]);
        }
        return -1;
    }

    TempDir dir;
    std::filesystem::path install;
    std::uint16_t port = free_port();
    posix::PosixPlatform posix;
    std::shared_ptr<sim::CaptureLog> log = std::make_shared<sim::CaptureLog>();
    std::unique_ptr<TolvedProcess> tolved;
};

TEST_F(RealService, LaunchesTheServiceAndStopsItsWholeTree) {
    auto& t = make("tree");
    t.start();
    const int pid = started_pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(t.is_local());
    ASSERT_TRUE(eventually([&] { return t.health().status == "running"; }));
    const std::vector<std::string> listening{"listening on " + std::to_string(port)};
    EXPECT_TRUE(eventually([&] { return t.tail_copy() == listening; }));

    int grandchild = 0;
    // The fake creates the pid file before the number is in it, so an existing but empty file has
    // to be read again.
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(dir.path() / "grandchild.pid");
        return static_cast<bool>(in >> grandchild) && grandchild > 0;
    }));
    EXPECT_FALSE(process_gone(grandchild));

    t.stop();
    EXPECT_TRUE(log->has("[shell] stopping tolved tree (pid=" + std::to_string(pid) + ")"));
    // The minus before the pid addresses the whole process group, which is how the grandchild is
    // reached.
    EXPECT_TRUE(log->has("[shell] kill -KILL -" + std::to_string(pid) + " -> exit code: 0"));
    EXPECT_TRUE(process_gone(pid));
    // The grandchild is not a child of this test, so it can't be waited for, just polled until the
    // system has removed it. The service itself must be gone as soon as stop returns.
    EXPECT_TRUE(eventually([&] { return process_gone(grandchild); }));
    EXPECT_TRUE(eventually([&] { return group_members(pid).empty(); })) << "the keeper goes with the tree";
    EXPECT_EQ(t.health().error, "tolved process is not running");
}

TEST_F(RealService, AServiceThatExitsReportsItsCodeAndLastLines) {
    auto& t = make("exit:3");
    t.start();
    // Waits for the last line in the log first, so the later checks don't race with the relay of
    // the output.
    ASSERT_TRUE(log->wait_for("[tolved] line 120"));
    ASSERT_TRUE(eventually([&] { return t.health().status == "failed"; }));
    EXPECT_EQ(t.health().error, "tolved exited: exit code: 3");
    // The tail keeps the last 50 lines: of 120 written, 71 to 120 remain.
    EXPECT_TRUE(eventually([&] { return t.health().log_tail == numbered(71, 120); }));
    // The restart launches a fresh process and a fresh tail.
    ::setenv("FAKE_TOLVED_MODE", "serve", 1);
    t.start();
    // The old service's exit record and its keeper still hold the group, so the signal finds it.
    EXPECT_TRUE(log->has("[shell] kill -KILL -" + std::to_string(started_pid()) + " -> exit code: 0"));
    ASSERT_TRUE(eventually([&] { return t.health().status == "running"; }));
    const std::vector<std::string> listening{"listening on " + std::to_string(port)};
    // The new tail holds one line, so none of the 50 from the failed run may have been carried
    // over.
    EXPECT_TRUE(eventually([&] { return t.tail_copy() == listening; }));
}

// A shell killed without warning stops nothing itself: the service, what it started and its keeper
// end with it all the same. The fake shell started the service from a thread that ended at once,
// and that must not have ended the service.
TEST_F(RealService, TheServiceTreeEndsWithAShellThatIsKilled) {
    ::setenv("FAKE_TOLVED_MODE", "tree", 1);
    LaunchOptions options;
    options.program = FAKE_SHELL_PATH;
    options.args = {install.string(), std::to_string(port)};
    // The test learns from the fake shell's standard error when it is ready and which pid the
    // service has.
    options.capture_stderr = true;
    auto launched = posix.processes.spawn(options);
    ASSERT_TRUE(launched) << launched.error();
    Process& shell = *launched.value();
    auto output = shell.take_error_pipe();
    std::string text;
    std::array<char, 4096> buffer{};
    // A read may end in the middle of a line, so the pieces are collected until the marker is
    // complete. A result of 0 means that the shell ended early, and the text so far goes into the
    // failure.
    while (text.find("[fake-shell] ready\n") == std::string::npos) {
        auto got = output->read(buffer);
        ASSERT_TRUE(got && got.value() > 0) << text;
        text.append(buffer.data(), got.value());
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(tolved started \(pid=(\d+))"))) << text;
    const int service = std::stoi(m[1]);
    EXPECT_TRUE(eventually([&] { return group_members(service).size() == 3; })) << "service, its child, its keeper";
    // The thread that started the service has already ended. The pause gives a signal tied to that
    // thread time to take effect before the check.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(process_gone(service)) << "the service outlives the thread that started it";

    // SIGKILL can't be caught, so no destructor or handler of the shell runs and the tree has to
    // end by other means.
    ASSERT_EQ(::kill(static_cast<pid_t>(shell.id()), SIGKILL), 0);
    auto ended = shell.wait();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended.value(), ExitStatus::signal(SIGKILL));
    EXPECT_TRUE(eventually([&] { return group_members(service).empty(); }));
    // Whatever failed above, nothing is left for the next test.
    for (const int pid : group_members(service)) ::kill(pid, SIGKILL);
}

// A leader that exits at once and leaves its child behind in its process group.
class EndedLeader : public ::testing::Test {
protected:
    ~EndedLeader() override {
        // One test leaves the child alive on purpose, so it is ended here. The check for a
        // positive pid matters: kill with 0 would signal the test's own process group.
        if (child > 0) ::kill(child, SIGKILL);
    }
    std::unique_ptr<Process> start() {
        const std::string pidfile = (dir.path() / "child.pid").string();
        LaunchOptions options;
        options.program = FAKE_TOLVED_PATH;
        options.env_changes = {EnvChange::set("FAKE_TOLVED_MODE", "orphan"),
                               EnvChange::set("FAKE_TOLVED_PIDFILE", pidfile)};
        // With a group of its own, the leader and its child can be signalled together without
        // touching the test process.
        options.own_process_group = true;
        auto spawned = processes.spawn(options);
        if (!spawned) {
            ADD_FAILURE() << spawned.error();
            return nullptr;
        }
        // The orphan mode writes the child's pid and then exits. Once the number is here the child
        // exists, but the leader may still be on its way out.
        EXPECT_TRUE(eventually([&] {
            std::ifstream in(pidfile);
            return static_cast<bool>(in >> child) && child > 0;
        }));
        return std::move(spawned).value();
    }

    TempDir dir;
    posix::PosixProcesses processes;
    int child = 0;
};

// has_ended looks at the status without collecting it. Until wait does that, the system keeps the
// leader's id reserved, so the group can still be addressed by it after the leader has exited.
TEST_F(EndedLeader, ItsGroupCanBeStoppedUntilItIsWaitedFor) {
    auto leader = start();
    ASSERT_TRUE(leader);
    ASSERT_TRUE(eventually([&] {
        auto ended = leader->has_ended();
        // There are two layers here: the query itself may fail, and a successful one holds no
        // status while the process runs.
        return ended && ended.value().has_value();
    }));
    EXPECT_EQ(*leader->has_ended().value(), ExitStatus::code(0)) << "asking again answers the same";
    auto stopped = processes.stop_tree(*leader);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped.value(), ExitStatus::code(0));
    EXPECT_TRUE(eventually([&] { return process_gone(child); }));
    auto waited = leader->wait();
    ASSERT_TRUE(waited) << waited.error();
    // The leader had exited before the group was killed, so its own code 0 is reported and not a
    // signal.
    EXPECT_EQ(waited.value(), ExitStatus::code(0));
}

TEST_F(EndedLeader, OnceWaitedForItsGroupIsNeverSignalled) {
    auto leader = start();
    ASSERT_TRUE(leader);
    auto waited = leader->wait();
    ASSERT_TRUE(waited) << waited.error();
    // The system may give the id to another program from now on; whoever holds it gets nothing.
    auto stopped = processes.stop_tree(*leader);
    ASSERT_FALSE(stopped);
    EXPECT_NE(stopped.error().find("its leader has been reaped"), std::string::npos) << stopped.error();
    // Leaves time for a wrongly sent signal to end the child before the check that it still lives.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(process_gone(child)) << "the group was not signalled";
}

TEST_F(RealService, OutputThatIsNotUtf8EndsTheRelayAndClosesThePipe) {
    auto& t = make("invalid-utf8");
    t.start();
    // The fake exits with 7 once its writes find the pipe closed.
    ASSERT_TRUE(eventually([&] { return t.health().status == "failed"; }));
    // Code 7 means that a write failed because the pipe was closed. Had the relay kept the pipe
    // open, the fake would have stopped after 200 pauses of 50 ms, about 10 seconds, with 0.
    EXPECT_EQ(t.health().error, "tolved exited: exit code: 7");
    EXPECT_EQ(t.tail_copy(), std::vector<std::string>{"before"});
    EXPECT_FALSE(log->has("[tolved] after"));
}

TEST_F(RealService, ACompatibleServiceAlreadyRunningIsReusedAndLeftRunning) {
    ::setenv("FAKE_TOLVED_MODE", "serve", 1);
    LaunchOptions options;
    options.program = FAKE_TOLVED_PATH;
    options.args = {"-m", "tolved", "--port", std::to_string(port)};
    // The fake reports "server" when this variable is unset, and a service in that mode is treated
    // as foreign. The supervisor would then refuse it and not reuse it.
    options.env_changes = {EnvChange::set("QUILLMOOR_LAUNCH_MODE", "desktop")};
    options.own_process_group = true;
    auto other = posix.processes.spawn(options);
    ASSERT_TRUE(other) << other.error();
    // The other service must be answering before start is called, or the port would look free and
    // a second one would be launched.
    ASSERT_TRUE(eventually([&] { return probe_service(platform(), port, 500ms) == ProbeOutcome::Ours; }));

    auto& t = make("serve");
    t.start();
    EXPECT_EQ(started_pid(), -1);
    EXPECT_FALSE(t.is_local());
    // A reused service has no tail, since its standard error is not connected to this supervisor.
    EXPECT_EQ(t.health(), (HealthRecord{"running", std::nullopt, {}}));
    tolved.reset();
    EXPECT_TRUE(log->has("[shell] tolved is external, leaving it running"));
    auto ended = other.value()->has_ended();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended.value().has_value()) << "a reused service keeps running";
    // The supervisor left this process alone, so the test has to end and reap it itself.
    EXPECT_TRUE(other.value()->terminate(1));
    EXPECT_TRUE(other.value()->wait());
}

// Accepts connections on a port and answers each in its own way, until destroyed.
class ForeignListener {
public:
    ForeignListener(std::uint16_t port, std::function<void(int client)> answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
        // The thread starts last because it uses the socket set up above. It runs even if bind
        // failed, so callers check ok before relying on the listener.
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                // During shutdown accept may fail, or may still return a connection that came in
                // just before; that one is closed unanswered.
                if (client < 0 || stopping_) {
                    if (client >= 0) ::close(client);
                    return;
                }
                answer_(client);
                ::close(client);
            }
        });
    }
    ~ForeignListener() {
        // The order matters. The flag is set before shutdown wakes the blocked accept, and the
        // socket is closed after the join, so the thread can't use a descriptor number that has
        // been given out again.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    // The thread holds a pointer to this object, so a copy would share its socket and leave the
    // thread bound to the original.
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    std::function<void(int)> answer_;
    std::thread thread_;
};

// Reads up to the blank line that ends the request headers. Closing a socket with unread input can
// reset the connection and lose the answer before the client has read it.
void read_request(int client) {
    std::string request;
    char buffer[512];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
}

// The prober may hang up before a late or oversized answer is sent; without MSG_NOSIGNAL the
// resulting SIGPIPE would end the whole test program.
void send_text(int client, const std::string& text) { ::send(client, text.data(), text.size(), MSG_NOSIGNAL); }

TEST_F(RealService, ForeignListenersAreRefusedAndNothingIsStarted) {
    const std::string good = "HTTP/1.0 200 OK\r\n\r\n{\"service\": \"tolved\", \"launch_mode\": \"desktop\"}";
    struct Case {
        const char* name;
        std::function<void(int)> answer;
        ProbeOutcome expected;
    };
    // The slow row sends the right answer 2500 ms late, so the delay alone makes it foreign. The
    // oversized row replaces the closing brace with a pad of 70000 characters and closes it again:
    // the JSON stays valid and passes 65536 bytes, so the size alone decides.
    const Case cases[] = {
        {"answers like the service", [&](int c) { read_request(c); send_text(c, good); }, ProbeOutcome::Ours},
        {"answers garbage", [](int c) { read_request(c); send_text(c, "\x16\x03\x01 garbage\r\n\r\n{{{"); },
         ProbeOutcome::Foreign},
        {"answers slowly", [&](int c) { read_request(c); std::this_thread::sleep_for(2500ms); send_text(c, good); },
         ProbeOutcome::Foreign},
        {"answers more than 64 KiB",
         [&](int c) {
             read_request(c);
             send_text(c, good.substr(0, good.size() - 1) + ", \"pad\": \"" + std::string(70000, 'p') + "\"}");
         },
         ProbeOutcome::Foreign},
        {"is an older server-mode service",
         [](int c) { read_request(c); send_text(c, "HTTP/1.1 200 OK\r\n\r\n{\"service\":\"tolved\",\"launch_mode\":\"server\"}"); },
         ProbeOutcome::Foreign},
        {"closes at once", [](int) {}, ProbeOutcome::Foreign},
    };
    for (const auto& c : cases) {
        // The listener lives for one round of the loop, so the port is released before the next
        // row binds it again.
        ForeignListener listener(port, c.answer);
        ASSERT_TRUE(listener.ok()) << c.name;
        EXPECT_EQ(probe_service(platform(), port, 500ms), c.expected) << c.name;
    }

    // A foreign answer must keep start from launching anything: no pid is logged, the error names
    // the port, and the service doesn't count as local.
    ForeignListener garbage(port, [](int c) { read_request(c); send_text(c, "nope"); });
    auto& t = make("serve");
    t.start();
    EXPECT_EQ(started_pid(), -1);
    EXPECT_EQ(t.health().error, port_in_use_text(port));
    EXPECT_FALSE(t.is_local());
}

}  // namespace
}  // namespace quillmoor
