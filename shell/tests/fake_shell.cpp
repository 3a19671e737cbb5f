// A stand-in for the desktop program in the tests that end the shell without warning: it starts the
// service through TolvedProcess on the real platform, from a thread that ends at once (the service
// must outlive that thread), says "[fake-shell] ready" on standard error and waits to be killed.
//   fake_shell INSTALL_FOLDER PORT
#include "native_platform.hpp"
#include "tolved_process.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace quillmoor;
    if (argc != 3) return 2;
    NativePlatform native;
    const ShellPlatform platform{native.processes, native.files, native.sockets, native.env,
                                 native.clock,     native.log,   kNativePathStyle};
    TolvedProcess tolved(platform, TolvedSettings{static_cast<std::uint16_t>(std::atoi(argv[2])), std::string(argv[1]),
                                                  BuildKind::Release, std::nullopt});
    std::thread([&] { tolved.start(); }).join();
    native.log->line("[fake-shell] ready");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
