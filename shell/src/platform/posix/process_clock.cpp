// The time since the process started, for benchmark marks.
#include "posix_platform.hpp"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quillmoor::posix {

namespace {

// Field 22 of /proc/self/stat: the start, in clock ticks since boot. The command name (field 2)
// may hold spaces and parentheses, so counting starts after its last ')'.
double start_ms_since_boot() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Fields 3 to 21 come before the start time.
    for (int i = 3; i <= 21 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return -1;
    const long per_second = ::sysconf(_SC_CLK_TCK);
    if (per_second <= 0) return -1;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(per_second);
}

}  // namespace

double ms_since_process_start() {
    static const double start = start_ms_since_boot();
    if (start < 0) return -1;
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - start;
}

}  // namespace quillmoor::posix
