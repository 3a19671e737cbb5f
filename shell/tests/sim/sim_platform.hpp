#pragma once
// A simulated platform: processes, files, sockets, environment, clock and log held in memory and
// scripted by the tests, so the shell's rules run without spawning or listening on anything.

#include "platform.hpp"
#include "shell_platform.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::sim {

// The shared record of one simulated process; the test keeps a pointer to look and steer.
struct ProcessState {
    std::uint32_t pid = 0;
    std::optional<ExitStatus> ended;
    std::optional<std::string> query_error;  // has_ended fails with this
    std::shared_ptr<class ScriptedPipe> error_pipe;
    bool terminated = false;
    bool waited = false;
};

// A pipe the test writes into while a relay reads it on another thread.
class ScriptedPipe final : public ByteStream {
public:
    void write(const std::string& bytes);
    void close();
    void fail(std::string text);
    Result<std::size_t> read(std::span<char> buffer) override;
    // Whether the reader dropped its end.
    [[nodiscard]] bool released() const { return released_.load(); }
    void mark_released() { released_.store(true); }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::string data_;
    bool closed_ = false;
    std::optional<std::string> error_;
    std::atomic<bool> released_{false};
};

class SimProcesses final : public Processes {
public:
    // What the next spawn answers: an error text, or a new process.
    std::optional<std::string> spawn_error;
    // What stop_tree answers.
    Result<ExitStatus> tree_stop_result = ExitStatus::code(0);

    std::vector<LaunchOptions> launches;
    std::vector<std::shared_ptr<ProcessState>> processes;
    // Every call touching a process, in order: "stop_tree 101", "terminate 101", "wait 101".
    std::vector<std::string> calls;

    Result<std::unique_ptr<Process>> spawn(const LaunchOptions& options) override;
    [[nodiscard]] std::string tree_stop_command(const Process& process) const override;
    Result<ExitStatus> stop_tree(Process& process) override;

    std::shared_ptr<ProcessState> last() const { return processes.empty() ? nullptr : processes.back(); }
    // The pipe the next spawned process writes its error output to.
    std::shared_ptr<ScriptedPipe> next_pipe;

private:
    std::uint32_t next_pid_ = 101;
};

// Files and folders by full path; links are prefix replacements applied when canonicalising.
class SimFileSystem final : public FileSystem {
public:
    explicit SimFileSystem(PathStyle style) : style_(style) {}
    void add_file(const std::string& path, std::string content = {});
    void add_folder(const std::string& path);
    void add_link(const std::string& path, const std::string& target);
    void remove(const std::string& path);

    [[nodiscard]] bool exists(const std::string& path) const override;
    [[nodiscard]] bool is_file(const std::string& path) const override;
    Result<std::string> read_file(const std::string& path, std::size_t max_bytes) const override;
    Result<std::string> canonical(const std::string& path) const override;

    static constexpr const char* kNotFound = "The system cannot find the file specified. (os error 2)";

private:
    std::string key(const std::string& path) const;
    void add_parents(const std::string& k);
    std::optional<std::string> resolve(const std::string& path) const;
    PathStyle style_;
    std::map<std::string, std::optional<std::string>> nodes_;  // none: a folder
    std::map<std::string, std::string> links_;
};

class SimClock final : public Clock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override { return now_; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    std::chrono::steady_clock::time_point now_{};
};

// One piece of a scripted answer: bytes arriving after `delay`, or a read error.
struct Chunk {
    Chunk(std::string b, std::chrono::milliseconds d = std::chrono::milliseconds(0),
          std::optional<std::string> e = std::nullopt)
        : bytes(std::move(b)), delay(d), error(std::move(e)) {}
    std::string bytes;
    std::chrono::milliseconds delay;
    std::optional<std::string> error;
};

struct Listener {
    bool refuse = false;                     // nothing listens
    std::optional<std::string> connect_error;  // something else goes wrong while connecting
    std::optional<std::string> send_error;
    std::vector<Chunk> answer;               // then the peer closes
};

class SimSockets final : public Sockets {
public:
    explicit SimSockets(SimClock& clock) : clock_(clock) {}
    std::map<std::uint16_t, Listener> listeners;  // a port without an entry refuses
    std::vector<std::string> sent;                 // every request, whole
    std::vector<std::chrono::milliseconds> connect_timeouts;
    int connects = 0;

    ConnectOutcome connect(const std::string& address, std::uint16_t port,
                           std::chrono::milliseconds timeout) override;
    // A listener answering the identity request as a compatible desktop service does.
    static Listener desktop_service();

private:
    SimClock& clock_;
};

class SimEnvironment final : public Environment {
public:
    explicit SimEnvironment(PathStyle style) : style_(style) {}
    std::map<std::string, std::string, std::less<>> vars;
    Result<std::string> exe_folder = Error{"no executable folder"};

    [[nodiscard]] std::optional<std::string> get(std::string_view name) const override;
    [[nodiscard]] Result<std::string> executable_folder() const override { return exe_folder; }
    [[nodiscard]] PathStyle path_style() const override { return style_; }

private:
    PathStyle style_;
};

class CaptureLog final : public Log {
public:
    void line(std::string_view text) override;
    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] bool has(const std::string& text) const;
    [[nodiscard]] std::size_t count(const std::string& text) const;
    [[nodiscard]] bool any_contains(const std::string& fragment) const;
    // Waits (up to a generous limit, for relays on other threads) until the line is logged.
    bool wait_for(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Polls until the condition holds; false when it still does not after 20 seconds. For what other
// threads (the output relays) finish in their own time.
bool eventually(const std::function<bool()>& condition);

// Everything above, wired together with one style.
struct World {
    explicit World(PathStyle s) : style(s), files(s), sockets(clock), env(s) {}
    PathStyle style;
    SimProcesses processes;
    SimFileSystem files;
    SimClock clock;
    SimSockets sockets;
    SimEnvironment env;
    std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>();

    ShellPlatform platform() { return ShellPlatform{processes, files, sockets, env, clock, log, style}; }
};

}  // namespace quillmoor::sim
