// Files, environment, clock and log on POSIX.
#include "posix_platform.hpp"
#include "unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quillmoor::posix {

namespace {

// A path with a NUL byte would name a different, shorter path once handed to the system.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }
constexpr const char* kNulText = "path contains a NUL byte";

}  // namespace

bool PosixFileSystem::exists(const std::string& path) const {
    struct stat info {};
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

bool PosixFileSystem::is_file(const std::string& path) const {
    struct stat info {};
    // Anything but a folder passes, including FIFOs and devices; read_file is stricter and takes
    // regular files only.
    return !has_nul(path) && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

Result<std::string> PosixFileSystem::read_file(const std::string& path, std::size_t max_bytes) const {
    if (has_nul(path)) return Error{kNulText};
    // Opening a FIFO for reading waits for a writer; O_NONBLOCK lets the type check below refuse it
    // first. Regular files ignore the flag.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return Error{error_text(errno)};
    struct stat info {};
    // Asking the open descriptor rather than the path ties type and size to the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return Error{error_text(errno)};
    if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    // Refuses an oversized file before reading any of it; a file of exactly max_bytes is accepted.
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return Error{too_large};
    std::string content;
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{error_text(errno)};
        }
        content.append(buffer.data(), static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (content.size() > max_bytes) return Error{too_large};
    }
    return content;
}

Result<std::string> PosixFileSystem::canonical(const std::string& path) const {
    if (has_nul(path)) return Error{kNulText};
    // Given a null buffer, realpath allocates the result with malloc, so it has to go back through
    // free, on every way out. It also fails for a path that does not exist.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return Error{error_text(errno)};
    return std::string(resolved.get());
}

std::optional<std::string> PosixEnvironment::get(std::string_view name) const {
    // A string_view need not end in a NUL, which getenv requires, hence the temporary string. A
    // variable set to an empty value still yields a value, unlike one that is unset.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Result<std::string> PosixEnvironment::executable_folder() const {
    std::array<char, PATH_MAX> buffer{};
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    const ssize_t len = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (len < 0) return Error{error_text(errno)};
    std::string path(buffer.data(), static_cast<std::size_t>(len));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return Error{"the program's path has no folder: " + path};
    // The root keeps its slash: "/shell" gives "/", while "/opt/app/shell" gives "/opt/app".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::chrono::steady_clock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

void StderrLog::line(std::string_view text) {
    std::string out(text);
    // The newline joins the text before writing, so both normally leave in one call.
    out.push_back('\n');
    // Held across the whole loop, because a partial write needs further calls and another thread's
    // line could otherwise land in between.
    std::lock_guard lock(mutex_);
    std::size_t written = 0;
    while (written < out.size()) {
        const ssize_t n = ::write(STDERR_FILENO, out.data() + written, out.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to report a failing log
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace quillmoor::posix
