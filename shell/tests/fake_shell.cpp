// A stand-in for the desktop program in the tests that end the shell without warning: it starts the
// service through TolvedProcess on the real platform, from a thread that ends at once (the service
// must outlive that thread), says "[fake-shell] ready" on standard error and waits to be killed.
//   fake_shell INSTALL_FOLDER PORT
#include "fake_os.hpp"
#include "native_platform.hpp"
#include "tolved_process.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    using namespace quillmoor;
    // The install folder's path may hold any letter: taken as UTF-8 on every system.
    const std::vector<std::string> args = fake_os::arguments(argc, argv);
    if (args.size() != 3) return 2;
    NativePlatform native;
    const ShellPlatform platform{native.processes, native.files, native.sockets, native.env,
                                 native.clock,     native.log,   kNativePathStyle};
    TolvedProcess tolved(platform, TolvedSettings{static_cast<std::uint16_t>(std::stoi(args[2])), args[1],
                                                  BuildKind::Release, std::nullopt});
    std::thread([&] { tolved.start(); }).join();
    native.log->line("[fake-shell] ready");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
