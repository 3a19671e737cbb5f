/*
 * Simulates the platform in memory: processes, files, sockets, environment and log. Tests script
 * outcomes through public fields and read back what was recorded. Socket delays advance a
 * simulated clock rather than sleeping, while the pipe and the log use a mutex and a condition
 * variable so that threads can wait on them. File paths are reduced to one normal form before they
 * are stored or looked up.
 */
#include "sim_platform.hpp"

#include "paths.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

namespace quillmoor::sim {

using namespace std::chrono_literals;

void ScriptedPipe::write(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    data_ += bytes;
    ready_.notify_all();
}

// Bytes written earlier can still be read; the end shows only once they are used up.
void ScriptedPipe::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
}

void ScriptedPipe::fail(std::string text) {
    std::lock_guard lock(mutex_);
    error_ = std::move(text);
    ready_.notify_all();
}

// Blocks until there are bytes, an end or an error, and reports them in that order of preference:
// bytes, then error, then end as 0. After write("abc") and close(), a 2-byte buffer gets 2, 1 and
// then 0. There is no time limit, so some thread must write, close or fail.
Result<std::size_t> ScriptedPipe::read(std::span<char> buffer) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !data_.empty() || closed_ || error_; });
    if (!data_.empty()) {
        const std::size_t n = std::min(buffer.size(), data_.size());
        std::memcpy(buffer.data(), data_.data(), n);
        data_.erase(0, n);
        return n;
    }
    // The error is kept, so later reads return it again, and it wins over a close.
    if (error_) return Error{*error_};
    return std::size_t{0};
}

namespace {

// The shell's end of a scripted pipe: dropping it is what closing the pipe looks like.
class PipeEnd final : public ByteStream {
public:
    explicit PipeEnd(std::shared_ptr<ScriptedPipe> pipe) : pipe_(std::move(pipe)) {}
    // Tells the pipe that the reader is gone, which a test holding the same ScriptedPipe can
    // observe. Copying is disabled so that this happens once for each end handed out.
    ~PipeEnd() override { pipe_->mark_released(); }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    Result<std::size_t> read(std::span<char> buffer) override { return pipe_->read(buffer); }

private:
    std::shared_ptr<ScriptedPipe> pipe_;
};

// A handle on a ProcessState that SimProcesses also keeps, so a test can change the state while
// the shell holds the process. calls_ refers to the list in SimProcesses, which must outlive the
// handle.
class SimProcess final : public Process {
public:
    SimProcess(std::shared_ptr<ProcessState> state, std::vector<std::string>& calls)
        : state_(std::move(state)), calls_(calls) {}
    [[nodiscard]] std::uint32_t id() const override { return state_->pid; }
    // Gives the pipe out once; later calls, and processes started without a pipe, get null.
    std::unique_ptr<ByteStream> take_error_pipe() override {
        if (!state_->error_pipe || taken_) return nullptr;
        taken_ = true;
        return std::make_unique<PipeEnd>(state_->error_pipe);
    }
    // An empty optional means still running. A scripted query_error hides even a known exit.
    Result<std::optional<ExitStatus>> has_ended() override {
        if (state_->query_error) return Error{*state_->query_error};
        return state_->ended;
    }
    Status terminate(std::uint32_t exit_code) override {
        calls_.push_back("terminate " + std::to_string(state_->pid));
        state_->terminated = true;
        // A process that had already ended keeps its first exit status.
        if (!state_->ended) state_->ended = ExitStatus::code(exit_code);
        return done();
    }
    Result<ExitStatus> wait() override {
        calls_.push_back("wait " + std::to_string(state_->pid));
        state_->waited = true;
        // Waiting on a process that still runs gives an error at once, so a wrong order of calls
        // fails the test instead of hanging it.
        if (!state_->ended) return Error{"simulated process would wait forever"};
        return *state_->ended;
    }

private:
    std::shared_ptr<ProcessState> state_;
    std::vector<std::string>& calls_;
    bool taken_ = false;
};

}  // namespace

Result<std::unique_ptr<Process>> SimProcesses::spawn(const LaunchOptions& options) {
    // Recorded before the failure check, so failed attempts count as launches. They use up no
    // process number and leave next_pipe in place.
    launches.push_back(options);
    if (spawn_error) return Error{*spawn_error};
    auto state = std::make_shared<ProcessState>();
    state->pid = next_pid_++;
    // The prepared pipe goes to one process only; the next capture gets none unless the test sets
    // next_pipe again. A launch without capture leaves it waiting.
    if (options.capture_stderr) state->error_pipe = next_pipe ? std::exchange(next_pipe, nullptr) : nullptr;
    processes.push_back(state);
    return std::unique_ptr<Process>(std::make_unique<SimProcess>(state, calls));
}

std::string SimProcesses::tree_stop_command(const Process& process) const {
    return "taskkill /F /T /PID " + std::to_string(process.id());
}

// Only records the call and returns the scripted result. The process state is untouched, so a test
// that wants the process to end must set that itself.
Result<ExitStatus> SimProcesses::stop_tree(Process& process) {
    calls.push_back("stop_tree " + std::to_string(process.id()));
    return tree_stop_result;
}

// For example, on Windows C:\Data\..\Logs/a.TXT becomes c:\logs\a.txt: Data is pushed, popped by
// the two dots, and the rest is joined and lowered.
std::string SimFileSystem::key(const std::string& path) const {
    // Lexical normal form: one separator style, "." and ".." folded, no trailing separator;
    // Windows paths compare without regard to case.
    const char sep = path_separator(style_);
    std::vector<std::string> parts;
    std::string current;
    std::string prefix;
    std::size_t i = 0;
    if (style_ == PathStyle::Posix && !path.empty() && path[0] == '/') {
        prefix = "/";
        i = 1;
    } else if (style_ == PathStyle::Windows && path.size() >= 2 && path[1] == ':') {
        prefix = path.substr(0, 2) + "\\";
        // The separator after the colon is left to the loop, where it yields an empty part that is
        // dropped.
        i = 2;
    }
    auto flush = [&] {
        if (current == "..") {
            // At the root there is nothing to pop, so /../a becomes /a.
            if (!parts.empty()) parts.pop_back();
        } else if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
        current.clear();
    };
    for (; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/' || (style_ == PathStyle::Windows && c == '\\')) {
            flush();
        } else {
            current.push_back(c);
        }
    }
    // The last part has no separator after it and would be lost without this call.
    flush();
    std::string out = prefix;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out.push_back(sep);
        out += parts[k];
    }
    if (style_ == PathStyle::Windows) {
        // The parameter is unsigned because tolower is undefined for negative char values.
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    return out;
}

// Returns the key of an existing node after following links, or nothing. With a link from /a to
// /b, /a/x turns into /b//x, which key() folds to /b/x. Links may lead to further links; the hop
// limit ends a circle of them.
std::optional<std::string> SimFileSystem::resolve(const std::string& path) const {
    std::string k = key(path);
    // Follow links by their longest matching prefix, a bounded number of times.
    for (int hops = 0; hops < 8; ++hops) {
        bool moved = false;
        for (const auto& [link, target] : links_) {
            if (k == link || path_is_inside(style_, k, link)) {
                k = key(target + std::string(1, path_separator(style_)) + k.substr(link.size()));
                moved = true;
                break;
            }
        }
        if (!moved) break;
    }
    // A link is not a node itself, so one whose target does not exist counts as missing.
    if (!nodes_.contains(k)) return std::nullopt;
    return k;
}

// Stores under the literal path without following links. Since lookups do follow them, add a file
// under the link's target, not under the link.
void SimFileSystem::add_file(const std::string& path, std::string content) {
    const std::string k = key(path);
    add_parents(k);
    nodes_[k] = std::move(content);
}

void SimFileSystem::add_folder(const std::string& path) {
    const std::string k = key(path);
    add_parents(k);
    // A node without content is a folder; an empty file still holds an empty string.
    nodes_[k] = std::nullopt;
}

// For /a/b/c this adds /a and /a/b. The search starts at 1 to pass the leading slash, and a bare
// drive such as c: is skipped.
void SimFileSystem::add_parents(const std::string& k) {
    const char sep = path_separator(style_);
    for (auto at = k.find(sep, 1); at != std::string::npos; at = k.find(sep, at + 1)) {
        const std::string parent = k.substr(0, at);
        if (parent.empty() || parent.back() == ':') continue;
        // try_emplace leaves an existing node as it is, so a folder or file already there is not
        // replaced.
        nodes_.try_emplace(parent, std::nullopt);
    }
}
// The target is stored as given and normalized during lookup, so it may be added later.
void SimFileSystem::add_link(const std::string& path, const std::string& target) { links_[key(path)] = target; }
// Erases this one entry; nodes below a removed folder stay.
void SimFileSystem::remove(const std::string& path) { nodes_.erase(key(path)); }

bool SimFileSystem::exists(const std::string& path) const { return resolve(path).has_value(); }

bool SimFileSystem::is_file(const std::string& path) const {
    auto k = resolve(path);
    return k && nodes_.at(*k).has_value();
}

// Gives the whole content or an error, never a shortened text. A file of exactly max_bytes is
// accepted.
Result<std::string> SimFileSystem::read_file(const std::string& path, std::size_t max_bytes) const {
    auto k = resolve(path);
    if (!k) return Error{kNotFound};
    const auto& node = nodes_.at(*k);
    if (!node) return Error{"Access is denied. (os error 5)"};
    if (node->size() > max_bytes) return Error{"larger than " + std::to_string(max_bytes) + " bytes"};
    return *node;
}

// On Windows the answer is in lower case, because it is the lookup key.
Result<std::string> SimFileSystem::canonical(const std::string& path) const {
    auto k = resolve(path);
    if (!k) return Error{kNotFound};
    return *k;
}

ConnectOutcome SimSockets::connect(const std::string& address, std::uint16_t port,
                                   std::chrono::milliseconds timeout) {
    (void)address;
    // Attempts are counted and their timeouts noted before the outcome is chosen, so failed ones
    // are included.
    ++connects;
    connect_timeouts.push_back(timeout);
    ConnectOutcome outcome;
    auto it = listeners.find(port);
    if (it == listeners.end() || it->second.refuse) {
        outcome.refused = true;
        outcome.error = "Connection refused";
        return outcome;
    }
    // refused stays unset here, which lets callers tell this failure from a port nobody listens
    // on.
    if (it->second.connect_error) {
        outcome.error = *it->second.connect_error;
        return outcome;
    }

    // Works on its own copy of the listener, so consuming the script leaves the entry in listeners
    // whole for the next connection. The clock and the sent list are shared by reference.
    class Conn final : public Connection {
    public:
        Conn(const Listener& l, SimClock& clock, std::vector<std::string>& sent)
            : listener_(l), clock_(clock), sent_(sent) {}
        Status send_all(std::string_view data, std::chrono::milliseconds) override {
            // Data of a failed send is not recorded.
            if (listener_.send_error) return Error{*listener_.send_error};
            sent_.emplace_back(data);
            return done();
        }
        Result<std::size_t> receive(std::span<char> buffer, std::chrono::milliseconds timeout) override {
            // A used-up script looks like a peer that closed the connection.
            if (next_ >= listener_.answer.size()) return std::size_t{0};
            Chunk& chunk = listener_.answer[next_];
            // On a timeout the clock moves by the time allowed and the chunk keeps its full delay,
            // so a retry faces the same wait.
            if (chunk.delay > timeout) {
                clock_.advance(timeout);
                return Error{"timed out"};
            }
            clock_.advance(chunk.delay);
            // The delay is paid once; the rest of a chunk larger than the buffer follows without
            // waiting.
            chunk.delay = 0ms;
            if (chunk.error) return Error{*chunk.error};
            const std::size_t n = std::min(buffer.size(), chunk.bytes.size());
            std::memcpy(buffer.data(), chunk.bytes.data(), n);
            chunk.bytes.erase(0, n);
            // An error chunk never gets here and repeats on later calls. A chunk without bytes
            // returns 0 once, which reads as the end.
            if (chunk.bytes.empty()) ++next_;
            return n;
        }

    private:
        Listener listener_;
        SimClock& clock_;
        std::vector<std::string>& sent_;
        std::size_t next_ = 0;
    };
    outcome.connection = std::make_unique<Conn>(it->second, clock_, sent);
    return outcome;
}

// One complete answer without delay, as a base for tests to add chunks or errors to.
Listener SimSockets::desktop_service() {
    Listener l;
    l.answer.push_back({"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                        "{\"service\": \"tolved\", \"launch_mode\": \"desktop\", \"version\": \"1\"}"});
    return l;
}

// A variable set to an empty text is returned as such; only an unset one gives nothing.
std::optional<std::string> SimEnvironment::get(std::string_view name) const {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
}

void CaptureLog::line(std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(text);
    changed_.notify_all();
}

// Returns a copy, so the caller can walk it while other threads go on logging.
std::vector<std::string> CaptureLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool CaptureLog::has(const std::string& text) const { return count(text) > 0; }

// Counts whole lines equal to the text. has() relies on the lock taken here and takes none itself.
std::size_t CaptureLog::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), text));
}

bool CaptureLog::any_contains(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

// Returns at once if the line is already there, otherwise waits up to 20 s of real time and
// reports whether it came.
bool CaptureLog::wait_for(const std::string& text) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return std::find(lines_.begin(), lines_.end(), text) != lines_.end(); });
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last check, in case the condition became true during the final sleep. The deadline runs
    // on the real clock, not the simulated one.
    return condition();
}

}  // namespace quillmoor::sim
