/*
 * Runs the service as a child process, or reuses one that already answers on the port, and reports
 * its health. start() stops the old child, opens a new output generation and probes the port; only
 * a free port leads on to choosing an interpreter, building the environment and spawning. local_
 * tells whether the shell owns the service, and both stop() and health() branch on it. A recorded
 * start failure takes precedence in health(). Starts are serialized by their own mutex, while the
 * child and the failure text each have a separate one.
 */
#include "tolved_process.hpp"

#include "paths.hpp"
#include "text.hpp"

#include <system_error>
#include <thread>

namespace quillmoor {

std::string port_in_use_text(std::uint16_t port) {
    const std::string p = std::to_string(port);
    return "Another or older service is using port " + p +
           ". Stop that service in the app or terminal that started it, then click Retry. Quillmoor cannot safely "
           "reuse it and has not stopped it.";
}

std::string bundled_python_missing_text(const std::string& path) {
    return "Quillmoor's bundled Python is missing: " + path +
           ". If Quillmoor is still installing or updating, wait for it to finish, then click Retry. Otherwise, "
           "reinstall Quillmoor.";
}

TolvedProcess::TolvedProcess(ShellPlatform platform, TolvedSettings settings)
    : platform_(std::move(platform)), settings_(std::move(settings)) {}

// Stops an owned child; a reused service keeps running.
TolvedProcess::~TolvedProcess() { stop(); }

void TolvedProcess::log(const std::string& text) const { platform_.log->line("[shell] " + text); }

// Passing nullopt clears the failure, which health() needs before it can report anything other
// than "failed".
void TolvedProcess::set_failure(std::optional<std::string> text) {
    std::lock_guard lock(failure_mutex_);
    last_failure_ = std::move(text);
}

ProbeOutcome TolvedProcess::probe(std::chrono::milliseconds connect_timeout) const {
    return probe_service(platform_, settings_.port, connect_timeout);
}

std::vector<std::string> TolvedProcess::tail_copy() const { return tail_->lines(); }

bool TolvedProcess::is_local() const { return local_.load(); }

void TolvedProcess::start() {
    // Held for the whole launch, so two restarts cannot both find the port free and spawn twice.
    // stop() does not take this mutex, so calling it below cannot deadlock.
    std::lock_guard start_lock(start_mutex_);
    // Must come before local_ is cleared, since stop() leaves the process alone when local_ is
    // false. It also has to precede the probe, or the old child would still answer on the port and
    // be taken for a reusable service.
    stop();
    local_.store(false);
    // From here on, lines from a previous child's relay carry an outdated number and are dropped.
    const std::uint64_t generation = tail_->begin_generation();

    switch (probe(kStartProbeTimeout)) {
        case ProbeOutcome::Ours:
            // Reused: the shell neither started this service nor will stop it.
            set_failure(std::nullopt);
            return;
        case ProbeOutcome::Foreign:
            set_failure(port_in_use_text(settings_.port));
            return;
        case ProbeOutcome::Free:
            break;
    }
    // Tested only after the probe, so reusing a running service needs no install folder. The
    // helpers below dereference the folder without checking it again.
    if (!settings_.install_folder) {
        set_failure(kNoInstallFolderText);
        return;
    }
    auto interpreter = choose_interpreter();
    // choose_interpreter has already recorded the failure text.
    if (!interpreter) return;

    LaunchOptions options;
    options.program = interpreter->program;
    options.args = {"-m", "tolved", "--port", std::to_string(settings_.port)};
    options.env_changes = launch_environment(*interpreter);
    options.no_console = true;
    // Without the captured pipe there would be nothing to relay, and the failure records would
    // carry an empty tail.
    options.capture_stderr = true;
    options.own_process_group = true;
    // Stop covers every orderly end; this covers the rest (a crash, SIGKILL, a lost display).
    options.die_with_shell = true;

    auto spawned = platform_.processes.spawn(options);
    if (!spawned) {
        log("failed to start tolved: " + spawned.error() + " (python=" + interpreter->label + ")");
        set_failure(spawned.error() + " (Python: " + interpreter->label + ")");
        return;
    }
    std::unique_ptr<Process> child = std::move(spawned).value();
    log("tolved started (pid=" + std::to_string(child->id()) + ", python=" + interpreter->label + ")");
    // The pipe has to be taken before the child is moved into child_, because `child` is null
    // afterwards.
    relay_output(child->take_error_pipe(), generation);
    {
        std::lock_guard lock(child_mutex_);
        child_ = std::move(child);
    }
    // Set only once child_ is stored, so health() does not see an owned service without its
    // process.
    local_.store(true);
    set_failure(std::nullopt);
}

// Tries the bundled interpreter, then in development builds the project's virtual environment,
// then the system one. Answers nothing only for a release build without its bundle, after
// recording why.
std::optional<TolvedProcess::Interpreter> TolvedProcess::choose_interpreter() {
    const PathStyle style = platform_.style;
    const InstallLayout& layout = install_layout(style);
    const std::string bundled = join_path(style, *settings_.install_folder, layout.python);
    if (platform_.files.exists(bundled)) {
        log("using bundled Python: " + bundled);
        return Interpreter{bundled, bundled, true};
    }
    if (settings_.build == BuildKind::Release) {
        set_failure(bundled_python_missing_text(bundled));
        return std::nullopt;
    }
    log("no bundled Python (dev build), falling back");
    if (settings_.project_folder) {
        const std::string venv = join_path(style, *settings_.project_folder, layout.venv_python);
        if (platform_.files.exists(venv)) {
            log("using project venv: " + venv);
            return Interpreter{venv, venv + " (.venv)", false};
        }
        log("no .venv at " + venv + ", using system python");
    } else {
        log("no .venv (no project folder recorded), using system python");
    }
    // Only a program name, resolved at launch and not checked here, so a missing system Python
    // appears as a spawn error in start().
    return Interpreter{std::string(layout.system_python), "python (system)", false};
}

// Builds the changes applied to the child's environment. Optional parts that are absent are logged
// and left out; they never fail the launch.
std::vector<EnvChange> TolvedProcess::launch_environment(const Interpreter& interpreter) const {
    const PathStyle style = platform_.style;
    const InstallLayout& layout = install_layout(style);
    const std::string& install = *settings_.install_folder;
    std::vector<EnvChange> changes;
    if (interpreter.bundled) {
        // The shipped runtime must not pick up another Python's library folders or key log.
        changes.push_back(EnvChange::remove("PYTHONHOME"));
        changes.push_back(EnvChange::remove("PYTHONPATH"));
        changes.push_back(EnvChange::remove("SSLKEYLOGFILE"));
    }
    changes.push_back(EnvChange::remove("CLAUDECODE"));
    // The identity probe accepts only a service that reports the "desktop" mode, so without this
    // health() would never see its own child as running.
    changes.push_back(EnvChange::set("QUILLMOOR_LAUNCH_MODE", "desktop"));

    const std::string bundles = join_path(style, install, layout.bundles);
    if (platform_.files.exists(bundles)) {
        changes.push_back(EnvChange::set("TOLVE_BUNDLES_ROOT", bundles));
        log("TOLVE_BUNDLES_ROOT=" + bundles);
    } else {
        log("bundled skills not found at " + bundles + ", skipping env");
    }

    const std::string node = join_path(style, install, layout.node);
    const std::string sidecar_entry = join_path(style, install, layout.sidecar_entry);
    // Both the runtime and the program file must exist, otherwise neither variable is set; one
    // without the other could not start the sidecar.
    if (platform_.files.exists(node) && platform_.files.exists(sidecar_entry)) {
        changes.push_back(EnvChange::set("TOLVE_SIDECAR_NODE_BIN", node));
        changes.push_back(EnvChange::set("TOLVE_SIDECAR_APP_DIR", join_path(style, install, layout.sidecar_dir)));
        log("TOLVE_SIDECAR_NODE_BIN=" + node);
    } else {
        log("bundled WhatsApp sidecar not found under " + install + ", skipping env");
    }

    // Tests for the entry file rather than the folder, so a runtime folder without its program is
    // not announced.
    if (platform_.files.is_file(join_path(style, install, layout.browser_cli))) {
        const std::string runtime = join_path(style, install, layout.browser_runtime);
        changes.push_back(EnvChange::set("TOLVE_BROWSER_RUNTIME_DIR", runtime));
        log("TOLVE_BROWSER_RUNTIME_DIR=" + runtime);
    } else {
        log("bundled browser runtime not found under " + install + ", skipping env");
    }
    return changes;
}

void TolvedProcess::relay_output(std::unique_ptr<ByteStream> pipe, std::uint64_t generation) {
    if (!pipe) return;
    try {
        // Never joined: the relay ends with the pipe, and holds its own share of the tail and log.
        std::thread([tail = tail_, log = platform_.log, stream = std::move(pipe), generation]() mutable {
            relay_service_output(*stream, *tail, generation, *log);
        }).detach();
    } catch (const std::system_error& e) {
        log(std::string("could not relay tolved output: ") + e.what());
    }
}

// Ends the owned process tree and waits for the child. A second call finds child_ empty and
// returns. local_ stays true afterwards, so health() then reports that the process is not running.
void TolvedProcess::stop() {
    if (!local_.load()) {
        log("tolved is external, leaving it running");
        return;
    }
    // Held until the child has been waited for, so a concurrent health() blocks for that time and
    // does not query a process being torn down.
    std::lock_guard lock(child_mutex_);
    std::unique_ptr<Process> child = std::move(child_);
    if (!child) return;
    const std::uint32_t pid = child->id();
    log("stopping tolved tree (pid=" + std::to_string(pid) + ")");
    const std::string command = platform_.processes.tree_stop_command(*child);
    auto stopped = platform_.processes.stop_tree(*child);
    if (stopped) {
        log(command + " -> " + exit_status_text(stopped.value()));
    } else {
        // The first word of the command names the tool; a command without a space is used whole.
        const std::string tool = command.substr(0, command.find(' '));
        log(tool + " failed: " + stopped.error());
    }
    // The process may be gone already; either way nothing here is worth reporting.
    (void)child->terminate(1);
    (void)child->wait();
}

// Checks run from cheapest to slowest: the recorded failure, ownership, the child's state, and
// last a network probe. Only failed records carry the output tail.
HealthRecord TolvedProcess::health() {
    {
        std::lock_guard lock(failure_mutex_);
        if (last_failure_) return {"failed", *last_failure_, tail_->lines()};
    }
    // A reused service is always reported running: the shell does not watch what it did not start.
    if (!local_.load()) return {"running", std::nullopt, {}};
    {
        std::lock_guard lock(child_mutex_);
        if (!child_) return {"failed", "tolved process is not running", tail_->lines()};
        auto ended = child_->has_ended();
        if (!ended) return {"failed", "could not query tolved status: " + ended.error(), tail_->lines()};
        // The ended child stays in child_, so each later call reaches this check again until a
        // stop or restart takes it away.
        if (ended.value()) return {"failed", "tolved exited: " + exit_status_text(*ended.value()), tail_->lines()};
    }
    // Runs after the child lock is released, so a slow answer does not hold up stop(). A live
    // process that does not yet confirm its identity counts as "starting", with no time limit
    // here.
    const bool answering = probe(kHealthProbeTimeout) == ProbeOutcome::Ours;
    return answering ? HealthRecord{"running", std::nullopt, {}} : HealthRecord{"starting", std::nullopt, {}};
}

}  // namespace quillmoor
