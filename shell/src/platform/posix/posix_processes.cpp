// Launching, watching and stopping processes on POSIX.
//
// Launches fork and exec by hand rather than through posix_spawn: a launch that must die with the
// shell needs code in the child between the two (PR_SET_PDEATHSIG, then a look at whether the shell
// died before that took effect), which posix_spawn has no place for. The shell has other threads,
// and a lock one of them held at the fork stays locked forever in the child, so everything the
// child needs is prepared before the fork and the child makes only async-signal-safe system calls
// until the exec.
#include "posix_platform.hpp"
#include "unique_fd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

extern char** environ;

namespace quillmoor::posix {

namespace {

ExitStatus decode(int wait_status) {
    if (WIFSIGNALED(wait_status)) return ExitStatus::signal(static_cast<std::uint32_t>(WTERMSIG(wait_status)));
    return ExitStatus::code(static_cast<std::uint32_t>(WEXITSTATUS(wait_status)));
}

ExitStatus decode(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return ExitStatus::code(static_cast<std::uint32_t>(info.si_status));
    return ExitStatus::signal(static_cast<std::uint32_t>(info.si_status));
}

void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
    PosixProcess(pid_t pid, UniqueFd error_pipe, std::optional<pid_t> keeper)
        : pid_(pid), error_pipe_(std::move(error_pipe)), keeper_(keeper) {}

    ~PosixProcess() override {
        std::vector<pid_t> pending;
        if (!reaped_) pending.push_back(pid_);
        if (keeper_) pending.push_back(*keeper_);
        if (pending.empty()) return;
        // Reap in the background so an ended process leaves no zombie; the process itself keeps
        // running for as long as it likes.
        try {
            std::thread([pending] {
                for (const pid_t pid : pending) reap(pid);
            }).detach();
        } catch (const std::system_error&) {
            // Without a thread the process stays a zombie until the shell ends; nothing worse.
        }
    }

    [[nodiscard]] std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }
    [[nodiscard]] bool reaped() const { return reaped_.has_value(); }

    std::unique_ptr<ByteStream> take_error_pipe() override {
        if (!error_pipe_.valid()) return nullptr;
        return std::make_unique<PipeStream>(std::move(error_pipe_));
    }

    Result<std::optional<ExitStatus>> has_ended() override {
        if (ended_) return std::optional<ExitStatus>(*ended_);
        // WNOWAIT leaves the exit record in place: while it is there the id, and the process group
        // named after it, cannot be handed to another program, so the tree stop stays safe.
        siginfo_t info{};
        int answer = 0;
        do {
            answer = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (answer < 0 && errno == EINTR);
        if (answer < 0) return Error{error_text(errno)};
        if (info.si_pid == 0) return std::optional<ExitStatus>();
        ended_ = decode(info);
        return std::optional<ExitStatus>(*ended_);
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
        ended_ = reaped_;
        return *reaped_;
    }

private:
    pid_t pid_;
    UniqueFd error_pipe_;
    // The keeper that kills the process's group when the shell dies; reaped with the process.
    std::optional<pid_t> keeper_;
    std::optional<ExitStatus> ended_;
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

// The paths execvp would try for `program`, in its order: the program itself when it names a
// folder, else each folder of the shell's PATH.
std::vector<std::string> exec_candidates(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos) return {program};
    const char* search = std::getenv("PATH");
    const std::string_view folders = search != nullptr ? search : "/bin:/usr/bin";
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = folders.find(':', start);
        const std::string_view folder = folders.substr(start, end == std::string_view::npos ? end : end - start);
        // An empty entry is the current folder.
        out.push_back((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// Everything a forked child does before it becomes the new program, decided before the fork.
struct ChildPlan {
    std::vector<std::string> paths;  // tried in order, as execvp does
    std::vector<std::string> argv;
    std::vector<std::string> envp;
    int stdin_fd = -1;   // becomes standard input when set
    int stderr_fd = -1;  // becomes standard error when set
    bool new_group = false;
    pid_t join_group = 0;  // joins this process group when set
    pid_t die_with = 0;    // this process is the parent; the child is killed when it dies
};

// The plan's texts as the pointer arrays execve takes; built before the fork.
struct ExecArrays {
    explicit ExecArrays(ChildPlan& plan) : argv(pointers(plan.argv)), envp(pointers(plan.envp)) {
        for (auto& path : plan.paths) paths.push_back(path.c_str());
    }
    std::vector<const char*> paths;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// Child side. Only async-signal-safe calls from here to the exec.
[[noreturn]] void report_and_exit(int report, int error) noexcept {
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

bool move_to(int fd, int target) noexcept {
    // dup2 onto itself keeps the close-on-exec flag, so clear it by hand.
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

[[noreturn]] void become(const ChildPlan& plan, const ExecArrays& arrays, int report) noexcept {
    // Whatever the shell handles or ignores, the program starts with every signal's usual
    // behaviour and none blocked.
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &usual, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (plan.new_group && ::setpgid(0, 0) != 0) report_and_exit(report, errno);
    if (plan.join_group != 0 && ::setpgid(0, plan.join_group) != 0) report_and_exit(report, errno);
    if (plan.die_with != 0) {
        // Linux sends the signal when the thread that forked this child ends, not the process:
        // PosixProcesses forks these from a thread that lives as long as it does.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report, errno);
        // A parent that died before the line above sent no signal, and never will.
        if (::getppid() != plan.die_with) ::_exit(127);
    }
    if (plan.stdin_fd >= 0 && !move_to(plan.stdin_fd, STDIN_FILENO)) report_and_exit(report, errno);
    if (plan.stderr_fd >= 0 && !move_to(plan.stderr_fd, STDERR_FILENO)) report_and_exit(report, errno);

    int error = ENOENT;
    bool denied = false;
    for (const char* path : arrays.paths) {
        ::execve(path, arrays.argv.data(), arrays.envp.data());
        if (errno == EACCES) {
            denied = true;
            continue;
        }
        error = errno;
        if (error != ENOENT && error != ENOTDIR) break;
    }
    report_and_exit(report, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

// Forks and execs; answers once the program runs, or with the reason it could not be started (the
// child writes it to a close-on-exec pipe, which the exec closes when it succeeds).
Result<pid_t> fork_exec(ChildPlan& plan) {
    const ExecArrays arrays(plan);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error{error_text(errno)};
    UniqueFd report_read(fds[0]);
    UniqueFd report_write(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return Error{error_text(errno)};
    if (pid == 0) become(plan, arrays, report_write.get());
    report_write.reset();
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report_read.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof error)) return pid;
    reap(pid);
    return Error{error_text(error)};
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Run by /bin/sh in the group of a launch that dies with the shell: it reads the lifeline until the
// shell's end closes, which the system does however the shell ends, then kills its whole group.
// PR_SET_PDEATHSIG reaches only the launched program itself, not what it started.
constexpr const char* kKeeperScript = "while read -r _; do :; done; kill -KILL 0";

}  // namespace

// What launches that die with the shell share: the thread they are forked from, and the lifeline
// whose write end only this process holds.
class PosixProcesses::Keeping {
public:
    static Result<std::unique_ptr<Keeping>> make() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return Error{error_text(errno)};
        auto keeping = std::make_unique<Keeping>(UniqueFd(fds[0]), UniqueFd(fds[1]));
        try {
            keeping->thread_ = std::thread([k = keeping.get()] { k->serve(); });
        } catch (const std::system_error& e) {
            return Error{std::string("cannot create the launch thread: ") + e.what()};
        }
        return keeping;
    }

    ~Keeping() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        // The launch thread's end killed the launched programs; the lifeline's end, closing with
        // this object, makes their keepers kill what those started.
    }
    Keeping(const Keeping&) = delete;
    Keeping& operator=(const Keeping&) = delete;

    [[nodiscard]] int lifeline() const { return lifeline_read_.get(); }

    // Runs `job` on the launch thread and waits for it.
    void run(const std::function<void()>& job) {
        std::lock_guard one_at_a_time(call_mutex_);
        std::unique_lock lock(mutex_);
        job_ = &job;
        changed_.notify_all();
        changed_.wait(lock, [&] { return job_ == nullptr; });
    }

    Keeping(UniqueFd read_end, UniqueFd write_end)
        : lifeline_read_(std::move(read_end)), lifeline_write_(std::move(write_end)) {}

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || job_ != nullptr; });
            if (job_ != nullptr) {
                lock.unlock();
                (*job_)();
                lock.lock();
                job_ = nullptr;
                changed_.notify_all();
            } else {
                return;
            }
        }
    }

    UniqueFd lifeline_read_;
    UniqueFd lifeline_write_;
    std::mutex call_mutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;
    bool stopping_ = false;
    std::thread thread_;
};

PosixProcesses::PosixProcesses() = default;
PosixProcesses::~PosixProcesses() = default;

std::string error_text(int error_number) {
    char buffer[256];
    // The GNU variant may answer a static text instead of filling the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return text;
}

Result<std::unique_ptr<Process>> PosixProcesses::spawn(const LaunchOptions& options) {
    if (!options.die_with_shell) return launch(options, nullptr);
    Keeping* keeping = nullptr;
    {
        std::lock_guard lock(keeping_mutex_);
        if (!keeping_) {
            auto made = Keeping::make();
            if (!made) return Error{made.error()};
            keeping_ = std::move(made).value();
        }
        keeping = keeping_.get();
    }
    std::unique_ptr<Process> process;
    std::string failure;
    keeping->run([&] {
        auto launched = launch(options, keeping);
        if (launched) {
            process = std::move(launched).value();
        } else {
            failure = launched.error();
        }
    });
    if (!process) return Error{failure};
    return process;
}

Result<std::unique_ptr<Process>> PosixProcesses::launch(const LaunchOptions& options, const Keeping* keeping) {
    if (has_nul(options.program)) return Error{"program name contains a NUL byte"};
    for (const auto& arg : options.args) {
        if (has_nul(arg)) return Error{"argument contains a NUL byte"};
    }
    ChildPlan plan;
    plan.paths = exec_candidates(options.program);
    plan.argv = {options.program};
    plan.argv.insert(plan.argv.end(), options.args.begin(), options.args.end());
    plan.envp = child_environment(options.env_changes);
    plan.new_group = options.own_process_group;
    if (keeping != nullptr) plan.die_with = ::getpid();

    UniqueFd read_end;
    UniqueFd write_end;
    if (options.capture_stderr) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return Error{error_text(errno)};
        read_end = UniqueFd(fds[0]);
        write_end = UniqueFd(fds[1]);
        plan.stderr_fd = write_end.get();
    }
    auto started = fork_exec(plan);
    if (!started) return Error{started.error()};
    const pid_t pid = started.value();
    write_end.reset();

    std::optional<pid_t> keeper;
    if (keeping != nullptr && options.own_process_group) {
        ChildPlan keeper_plan;
        keeper_plan.paths = {"/bin/sh"};
        keeper_plan.argv = {"/bin/sh", "-c", kKeeperScript, "quillmoor-keeper"};
        // The launch's own environment, so the keeper is seen as part of the tree it guards.
        keeper_plan.envp = std::move(plan.envp);
        keeper_plan.stdin_fd = keeping->lifeline();
        keeper_plan.join_group = pid;
        auto kept = fork_exec(keeper_plan);
        if (!kept) {
            // Without its keeper the group could outlive the shell: no launch at all is better.
            ::kill(-pid, SIGKILL);
            reap(pid);
            return Error{"cannot start the keeper of " + options.program + ": " + kept.error()};
        }
        keeper = kept.value();
    }
    return std::unique_ptr<Process>(std::make_unique<PosixProcess>(pid, std::move(read_end), keeper));
}

std::string PosixProcesses::tree_stop_command(const Process& process) const {
    return "kill -KILL -" + std::to_string(process.id());
}

Result<ExitStatus> PosixProcesses::stop_tree(Process& process) {
    const auto group = static_cast<pid_t>(process.id());
    if (group <= 1) return Error{"refusing to signal process group " + std::to_string(group)};
    const auto* own = dynamic_cast<const PosixProcess*>(&process);
    if (own == nullptr) return Error{"process " + std::to_string(group) + " was not started here"};
    if (own->reaped()) {
        return Error{"not signalling process group " + std::to_string(group) +
                     ": its leader has been reaped, so the id may belong to another program"};
    }
    return ExitStatus::code(::kill(-group, SIGKILL) == 0 ? 0 : 1);
}

}  // namespace quillmoor::posix
