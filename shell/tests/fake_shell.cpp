// A stand-in for the desktop program in the tests that end the shell without warning: it starts the
// service through TolvedProcess on the real platform, from a thread that ends at once (the service
// must outlive that thread), says "[fake-shell] ready" on standard error and waits to be killed.
//   fake_shell INSTALL_FOLDER PORT
#include "posix_platform.hpp"
#include "tolved_process.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace quillmoor;
    if (argc != 3) return 2;
    posix::PosixPlatform posix;
    const ShellPlatform platform{posix.processes, posix.files, posix.sockets, posix.env,
                                 posix.clock,     posix.log,   PathStyle::Posix};
    TolvedProcess tolved(platform, TolvedSettings{static_cast<std::uint16_t>(std::atoi(argv[2])), std::string(argv[1]),
                                                  BuildKind::Release, std::nullopt});
    std::thread([&] { tolved.start(); }).join();
    posix.log->line("[fake-shell] ready");
    for (;;) ::pause();
}
