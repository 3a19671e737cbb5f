#include "posix_platform.hpp"
#include "unique_fd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quillmoor::posix {

namespace {

ExitStatus decode(int wait_status) {
    if (WIFSIGNALED(wait_status)) return ExitStatus::signal(static_cast<std::uint32_t>(WTERMSIG(wait_status)));
    return ExitStatus::code(static_cast<std::uint32_t>(WEXITSTATUS(wait_status)));
}

class PipeStream final : public ByteStream {
public:
    explicit PipeStream(UniqueFd fd) : fd_(std::move(fd)) {}
    Result<std::size_t> read(std::span<char> buffer) override {
        for (;;) {
            const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return Error{error_text(errno)};
        }
    }

private:
    UniqueFd fd_;
};

class PosixProcess final : public Process {
public:
    PosixProcess(pid_t pid, UniqueFd error_pipe) : pid_(pid), error_pipe_(std::move(error_pipe)) {}

    ~PosixProcess() override {
        if (reaped_) return;
        // Reap in the background so an ended process leaves no zombie; the process itself keeps
        // running for as long as it likes.
        try {
            std::thread([pid = pid_] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // Without a thread the process stays a zombie until the shell ends; nothing worse.
        }
    }

    [[nodiscard]] std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }

    std::unique_ptr<ByteStream> take_error_pipe() override {
        if (!error_pipe_.valid()) return nullptr;
        return std::make_unique<PipeStream>(std::move(error_pipe_));
    }

    Result<std::optional<ExitStatus>> has_ended() override {
        if (reaped_) return std::optional<ExitStatus>(*reaped_);
        int status = 0;
        pid_t got = 0;
        do {
            got = ::waitpid(pid_, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return Error{error_text(errno)};
        if (got == 0) return std::optional<ExitStatus>();
        reaped_ = decode(status);
        return std::optional<ExitStatus>(*reaped_);
    }

    Status terminate(std::uint32_t /*exit_code: POSIX ends a process by signal, not with a code*/) override {
        // Once reaped, the id may belong to someone else: never signal it again.
        if (reaped_) return done();
        if (::kill(pid_, SIGKILL) != 0) return Error{error_text(errno)};
        return done();
    }

    Result<ExitStatus> wait() override {
        if (reaped_) return *reaped_;
        int status = 0;
        pid_t got = 0;
        do {
            got = ::waitpid(pid_, &status, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return Error{error_text(errno)};
        reaped_ = decode(status);
        return *reaped_;
    }

private:
    pid_t pid_;
    UniqueFd error_pipe_;
    std::optional<ExitStatus> reaped_;
};

// The shell's environment with the launch's changes applied in order.
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
    for (const auto& change : changes) {
        const std::string prefix = change.name + "=";
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
        if (change.value) env.push_back(prefix + *change.value);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

std::string error_text(int error_number) {
    char buffer[256];
    // The GNU variant may answer a static text instead of filling the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return text;
}

Result<std::unique_ptr<Process>> PosixProcesses::spawn(const LaunchOptions& options) {
    if (has_nul(options.program)) return Error{"program name contains a NUL byte"};
    for (const auto& arg : options.args) {
        if (has_nul(arg)) return Error{"argument contains a NUL byte"};
    }
    std::vector<std::string> argv_texts{options.program};
    argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
    auto argv = pointers(argv_texts);
    auto env_texts = child_environment(options.env_changes);
    auto envp = pointers(env_texts);

    SpawnSetup setup;
    UniqueFd read_end;
    UniqueFd write_end;
    if (options.capture_stderr) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return Error{error_text(errno)};
        read_end = UniqueFd(fds[0]);
        write_end = UniqueFd(fds[1]);
        posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), STDERR_FILENO);
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    // Whatever the shell ignores or handles, the launched program starts with the usual signal
    // behaviour (a service that ignored SIGPIPE or SIGTERM by inheritance would be surprising).
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    if (options.own_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, options.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (failed != 0) return Error{error_text(failed)};
    write_end.reset();
    return std::unique_ptr<Process>(std::make_unique<PosixProcess>(pid, std::move(read_end)));
}

std::string PosixProcesses::tree_stop_command(const Process& process) const {
    return "kill -KILL -" + std::to_string(process.id());
}

Result<ExitStatus> PosixProcesses::stop_tree(Process& process) {
    const auto group = static_cast<pid_t>(process.id());
    if (group <= 1) return Error{"refusing to signal process group " + std::to_string(group)};
    return ExitStatus::code(::kill(-group, SIGKILL) == 0 ? 0 : 1);
}

}  // namespace quillmoor::posix
