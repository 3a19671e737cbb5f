#pragma once
// The small platform layer the shell's logic is written against. Everything here is plain C++:
// the logic never sees a system header, so it builds and runs against the POSIX implementation
// (platform/posix) and against the simulated one the unit tests use, and a Windows implementation
// only has to fill in these classes.

#include "result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// How paths are written: the shell's folder rules run unchanged with either, so the Windows rules
// are exercised on any machine.
enum class PathStyle { Windows, Posix };

// How a process ended. Windows only knows exit codes; POSIX also ends processes by signal.
struct ExitStatus {
    enum class Kind { Code, Signal };
    Kind kind = Kind::Code;
    std::uint32_t value = 0;

    static ExitStatus code(std::uint32_t c) { return {Kind::Code, c}; }
    static ExitStatus signal(std::uint32_t s) { return {Kind::Signal, s}; }
    bool operator==(const ExitStatus&) const = default;
};

// A readable byte stream the shell owns, such as the read end of a service's error pipe.
// Destroying it closes it.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Blocks until some bytes arrive. Answers how many were read; 0 means the stream has ended.
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

// One change to the environment a launched program inherits, applied in order.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;  // none removes the variable

    static EnvChange set(std::string n, std::string v) { return {std::move(n), std::move(v)}; }
    static EnvChange remove(std::string n) { return {std::move(n), std::nullopt}; }
};

// Every switch of a launch in one place.
struct LaunchOptions {
    // A path, or a bare program name that is looked up on the search path.
    std::string program;
    std::vector<std::string> args;
    // Applied to a copy of the shell's own environment.
    std::vector<EnvChange> env_changes;
    // Windows: create no console window (CREATE_NO_WINDOW). POSIX: no effect.
    bool no_console = false;
    // Give the shell the read end of a pipe on the program's standard error. Standard input and
    // output always stay the shell's own.
    bool capture_stderr = false;
    // POSIX: the program leads a new process group, so it and everything it starts can be stopped
    // together. Windows: the tree is found by taskkill instead and this has no effect.
    bool own_process_group = false;
    // The program never outlives the shell, however the shell ends (a crash, SIGKILL, a lost
    // display), not only when the shell stops it. POSIX: the program is killed when the shell dies,
    // and with `own_process_group` so is everything in its group. Windows: a job object that kills
    // its processes when its last handle closes.
    bool die_with_shell = false;
};

// A process the shell started. Move-only by being held in a unique_ptr.
//
// Destroying a Process releases what the shell holds of it (handles, an error pipe not yet taken)
// and never stops the process: a program that must end has to be stopped first. A process never
// waited for is reaped in the background, so it leaves nothing behind when it ends.
//
// Only `wait` releases the process's id to the system; until then the id (and on POSIX its process
// group) cannot be given to another program, so stopping the tree is safe after `has_ended`.
class Process {
public:
    virtual ~Process() = default;
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    [[nodiscard]] virtual std::uint32_t id() const = 0;
    // The read end of the captured standard error; empty when not captured or already taken.
    virtual std::unique_ptr<ByteStream> take_error_pipe() = 0;
    // Never waits and never releases the process's id: none while the process runs, else how it
    // ended.
    virtual Result<std::optional<ExitStatus>> has_ended() = 0;
    // Ends the process itself (not its children) with the given exit code where the system
    // supports one.
    virtual Status terminate(std::uint32_t exit_code) = 0;
    // Waits without limit for the process to end.
    virtual Result<ExitStatus> wait() = 0;
};

class Processes {
public:
    virtual ~Processes() = default;
    // The system's error text when the program could not be started.
    virtual Result<std::unique_ptr<Process>> spawn(const LaunchOptions& options) = 0;
    // The command that stops a process and everything it started, as written in the log line
    // ("taskkill /F /T /PID 42" on Windows, "kill -KILL -42" on POSIX).
    [[nodiscard]] virtual std::string tree_stop_command(const Process& process) const = 0;
    // Runs that command and waits for it: its exit status, or the error text when it could not
    // be run at all. Refused once the process has been waited for: its id may belong to another
    // program by then.
    virtual Result<ExitStatus> stop_tree(Process& process) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The path can be queried: a file or a folder.
    [[nodiscard]] virtual bool exists(const std::string& path) const = 0;
    // Exists and is not a folder.
    [[nodiscard]] virtual bool is_file(const std::string& path) const = 0;
    // The whole content of a regular file of at most `max_bytes`. Anything else (a folder, a pipe,
    // a device, a larger file) is refused without waiting for it.
    virtual Result<std::string> read_file(const std::string& path, std::size_t max_bytes) const = 0;
    // The absolute path with every link, "." and ".." resolved; fails for a path that does not
    // exist, with the system's error text.
    virtual Result<std::string> canonical(const std::string& path) const = 0;
};

// A connected TCP stream. Destroying it closes it.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Status send_all(std::string_view data, std::chrono::milliseconds timeout) = 0;
    // Waits at most `timeout` for bytes; 0 means the peer closed the connection. A time-out is an
    // error like any other.
    virtual Result<std::size_t> receive(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;
};

// Either a connection, or why there is none.
struct ConnectOutcome {
    std::unique_ptr<Connection> connection;
    bool refused = false;  // nothing accepts connections there
    std::string error;     // the system's text when there is no connection
};

class Sockets {
public:
    virtual ~Sockets() = default;
    // Connects to an IPv4 address within `timeout`.
    virtual ConnectOutcome connect(const std::string& address, std::uint16_t port,
                                   std::chrono::milliseconds timeout) = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    // The variable's raw value; none when unset. May be any bytes (not necessarily UTF-8).
    [[nodiscard]] virtual std::optional<std::string> get(std::string_view name) const = 0;
    // The folder that holds the running program.
    [[nodiscard]] virtual Result<std::string> executable_folder() const = 0;
    [[nodiscard]] virtual PathStyle path_style() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The shell's diagnostic stream (standard error). Each call writes one whole line; the text
// carries its own tag ("[shell] ", "[tolved] "). Safe to call from any thread.
class Log {
public:
    virtual ~Log() = default;
    virtual void line(std::string_view text) = 0;
};

// A 32 x 32 (or other size) image, 8 bits a channel, rows top to bottom, RGBA order.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The running application, as the window side provides it.
class AppControl {
public:
    virtual ~AppControl() = default;
    // Asks the application to end; the shutdown hooks still run. Returns at once.
    virtual void request_exit(int code) = 0;
};

// The main window's taskbar button.
class Taskbar {
public:
    virtual ~Taskbar() = default;
    // Puts the image over the button (replacing any earlier one); the window system's error text
    // on failure.
    virtual Status set_overlay(const RgbaImage& image) = 0;
    // Removes the overlay; removing none is not an error.
    virtual Status clear_overlay() = 0;
};

}  // namespace quillmoor
