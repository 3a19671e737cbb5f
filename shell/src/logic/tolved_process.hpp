#pragma once
// The shell's one record of the background service: whether it started the service itself, the
// process it owns, why the last start gave no usable service, and the tail of the service's error
// output. Start and Stop never fail outward; what happened is left in the record and reported by
// `health()`.
//
// Locks are always taken in the order: start lock, then child slot or last failure, then the
// output tail's own lock.

#include "build_info.hpp"
#include "output_tail.hpp"
#include "service_probe.hpp"
#include "shell_platform.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor {

struct TolvedSettings {
    // The service's port on 127.0.0.1 (tests pass a free one).
    std::uint16_t port = 9410;
    // The folder holding the program; none when it could not be found.
    std::optional<std::string> install_folder;
    BuildKind build = BuildKind::Release;
    // Development builds: the project folder with its virtual environment.
    std::optional<std::string> project_folder;
};

// The answer of backend_health and restart_backend.
struct HealthRecord {
    std::string status;  // "running", "starting" or "failed"
    std::optional<std::string> error;
    std::vector<std::string> log_tail;

    bool operator==(const HealthRecord&) const = default;
};

class TolvedProcess {
public:
    static constexpr std::chrono::milliseconds kStartProbeTimeout{5000};
    static constexpr std::chrono::milliseconds kHealthProbeTimeout{500};

    TolvedProcess(ShellPlatform platform, TolvedSettings settings);
    // Stops the service tree this record owns, if any.
    ~TolvedProcess();
    TolvedProcess(const TolvedProcess&) = delete;
    TolvedProcess& operator=(const TolvedProcess&) = delete;

    // Stops what is owned, then reuses a compatible service on the port, refuses a foreign one, or
    // launches a new service. Blocks until the service is spawned, found or refused.
    void start();
    // Stops the owned service and everything it started; a reused service is left running.
    void stop();
    [[nodiscard]] ProbeOutcome probe(std::chrono::milliseconds connect_timeout) const;
    // Oldest line first.
    [[nodiscard]] std::vector<std::string> tail_copy() const;
    // True only while the shell owns a service it started itself.
    [[nodiscard]] bool is_local() const;
    // The health decision: recorded failure, reused service, dead or alive owned process.
    [[nodiscard]] HealthRecord health();

    [[nodiscard]] std::uint16_t port() const { return settings_.port; }

private:
    struct Interpreter {
        std::string program;
        std::string label;
        bool bundled = false;
    };

    void set_failure(std::optional<std::string> text);
    void log(const std::string& text) const;
    std::optional<Interpreter> choose_interpreter();
    std::vector<EnvChange> launch_environment(const Interpreter& interpreter) const;
    void relay_output(std::unique_ptr<ByteStream> pipe, std::uint64_t generation);

    ShellPlatform platform_;
    const TolvedSettings settings_;

    std::mutex start_mutex_;
    std::mutex child_mutex_;
    std::unique_ptr<Process> child_;
    std::mutex failure_mutex_;
    std::optional<std::string> last_failure_;
    std::shared_ptr<OutputTail> tail_ = std::make_shared<OutputTail>();
    std::atomic<bool> local_{false};
};

[[nodiscard]] std::string port_in_use_text(std::uint16_t port);
inline constexpr const char* kNoInstallFolderText =
    "Quillmoor couldn't find its install folder, so it can't start its bundled Python. Reinstall Quillmoor.";
[[nodiscard]] std::string bundled_python_missing_text(const std::string& path);

}  // namespace quillmoor
