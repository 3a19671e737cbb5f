#pragma once
// The platform layer on Linux and other POSIX systems.
//
// Differences from the Windows forms the shell was designed around: a launched service leads its
// own process group and the tree stop is `kill -KILL -{pgid}`; there is no console window to hide;
// an exit status can also be a signal.

#include "platform.hpp"

#include <memory>
#include <mutex>

namespace quillmoor::posix {

// Launches with `die_with_shell` are forked from a thread this object keeps for its whole life
// (Linux sends the parent-death signal when the forking thread ends, not the process), and a small
// keeper in the launch's process group kills the group when the shell ends. Both also fire when
// this object is destroyed: such launches never outlive it.
class PosixProcesses final : public Processes {
public:
    PosixProcesses();
    ~PosixProcesses() override;
    PosixProcesses(const PosixProcesses&) = delete;
    PosixProcesses& operator=(const PosixProcesses&) = delete;

    Result<std::unique_ptr<Process>> spawn(const LaunchOptions& options) override;
    [[nodiscard]] std::string tree_stop_command(const Process& process) const override;
    // Sends SIGKILL to the process group; answers exit code 0 when that succeeded and 1 when no
    // process of the group was left, as the kill program would.
    Result<ExitStatus> stop_tree(Process& process) override;

private:
    class Keeping;
    static Result<std::unique_ptr<Process>> launch(const LaunchOptions& options, const Keeping* keeping);

    std::mutex keeping_mutex_;
    std::unique_ptr<Keeping> keeping_;
};

class PosixFileSystem final : public FileSystem {
public:
    [[nodiscard]] bool exists(const std::string& path) const override;
    [[nodiscard]] bool is_file(const std::string& path) const override;
    Result<std::string> read_file(const std::string& path, std::size_t max_bytes) const override;
    Result<std::string> canonical(const std::string& path) const override;
};

class PosixSockets final : public Sockets {
public:
    ConnectOutcome connect(const std::string& address, std::uint16_t port,
                           std::chrono::milliseconds timeout) override;
};

class PosixEnvironment final : public Environment {
public:
    [[nodiscard]] std::optional<std::string> get(std::string_view name) const override;
    [[nodiscard]] Result<std::string> executable_folder() const override;
    [[nodiscard]] PathStyle path_style() const override { return PathStyle::Posix; }
};

class SteadyClock final : public Clock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override;
};

// Writes each line to standard error in one piece, so lines from several threads never mix.
class StderrLog final : public Log {
public:
    void line(std::string_view text) override;

private:
    std::mutex mutex_;
};

// Everything above in one place, for the program's start-up.
struct PosixPlatform {
    PosixProcesses processes;
    PosixFileSystem files;
    PosixSockets sockets;
    PosixEnvironment env;
    SteadyClock clock;
    std::shared_ptr<StderrLog> log = std::make_shared<StderrLog>();
};

// The system's text for an errno value.
[[nodiscard]] std::string error_text(int error_number);

// Milliseconds since this process was started (exec included), on the boot-time clock the kernel
// records process starts with. The start is known to the kernel's tick (10 ms on most systems),
// so the offset is that coarse; differences between two calls are exact. Negative when unknown.
[[nodiscard]] double ms_since_process_start();

}  // namespace quillmoor::posix
