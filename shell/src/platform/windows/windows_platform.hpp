#pragma once
// The platform layer on Windows.
//
// Launches are made with CreateProcessW from UTF-16 command lines and environment blocks; a
// launch's tree is stopped with `taskkill /F /T /PID {pid}`. A launch with `die_with_shell` is
// put into a job object of its own that kills everything in it when its last handle closes: the
// system closes it when the shell ends, however it ends, and what the service starts joins the
// job, so nothing of the tree outlives the shell. Paths take the long-path form where they need
// it, so names past 260 characters work.

#include "platform.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace quillmoor::windows {

class WindowsProcesses final : public Processes {
public:
    WindowsProcesses();
    // Closes the jobs of the launches with `die_with_shell`, which ends whatever is left in them:
    // such launches never outlive this object.
    ~WindowsProcesses() override;
    WindowsProcesses(const WindowsProcesses&) = delete;
    WindowsProcesses& operator=(const WindowsProcesses&) = delete;

    Result<std::unique_ptr<Process>> spawn(const LaunchOptions& options) override;
    [[nodiscard]] std::string tree_stop_command(const Process& process) const override;
    // Runs taskkill from the system folder, without a console window, and answers its status.
    // Whatever taskkill missed (a grandchild whose parent has already ended, which /T cannot find)
    // is then ended through the launch's job.
    Result<ExitStatus> stop_tree(Process& process) override;

    // The ids of the processes still in the job of a launch with `die_with_shell`.
    [[nodiscard]] Result<std::vector<std::uint32_t>> job_members(const Process& process) const;

    class Job;

private:
    std::mutex jobs_mutex_;
    std::vector<std::shared_ptr<Job>> jobs_;
};

class WindowsFileSystem final : public FileSystem {
public:
    [[nodiscard]] bool exists(const std::string& path) const override;
    [[nodiscard]] bool is_file(const std::string& path) const override;
    Result<std::string> read_file(const std::string& path, std::size_t max_bytes) const override;
    // The final path of the opened file or folder (GetFinalPathNameByHandleW), in the long-path
    // form "\\?\C:\…": junctions, links and ".." are resolved by the file system itself.
    Result<std::string> canonical(const std::string& path) const override;
};

// Winsock is started for as long as this object lives.
class WindowsSockets final : public Sockets {
public:
    WindowsSockets();
    ~WindowsSockets() override;
    WindowsSockets(const WindowsSockets&) = delete;
    WindowsSockets& operator=(const WindowsSockets&) = delete;

    ConnectOutcome connect(const std::string& address, std::uint16_t port,
                           std::chrono::milliseconds timeout) override;

private:
    bool started_ = false;
};

class WindowsEnvironment final : public Environment {
public:
    // Read as UTF-16 and handed on as UTF-8; a value holding an unpaired surrogate comes out as
    // WTF-8, which the shell's rules treat as not Unicode.
    [[nodiscard]] std::optional<std::string> get(std::string_view name) const override;
    [[nodiscard]] Result<std::string> executable_folder() const override;
    [[nodiscard]] PathStyle path_style() const override { return PathStyle::Windows; }
};

class SteadyClock final : public Clock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override;
};

// Writes each line to standard error in one piece, so lines from several threads never mix. A
// program without a console has no standard error, and the lines go nowhere.
class StderrLog final : public Log {
public:
    void line(std::string_view text) override;

private:
    std::mutex mutex_;
};

// Everything above in one place, for the program's start-up.
struct WindowsPlatform {
    WindowsProcesses processes;
    WindowsFileSystem files;
    WindowsSockets sockets;
    WindowsEnvironment env;
    SteadyClock clock;
    std::shared_ptr<StderrLog> log = std::make_shared<StderrLog>();
};

// The system's text for a Windows error code, with the code: "Access is denied. (os error 5)".
[[nodiscard]] std::string error_text(unsigned long code);
// The same for GetLastError().
[[nodiscard]] std::string last_error_text();

}  // namespace quillmoor::windows
