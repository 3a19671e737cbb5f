// The token file on the real file system: whatever sits at its path, reading it never waits.
#include "locations.hpp"
#include "posix_platform.hpp"
#include "posix_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <future>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string expected;  // the token, or the failure's end
    bool ok;
};

TEST(RealTokenFile, WhatIsNotASmallRegularFileIsRefusedAtOnce) {
    const Case cases[] = {
        {"a regular file", [](const fs::path& p) { write_file(p, R"({"token": "tok-1"})"); }, "tok-1", true},
        {"a FIFO nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         ": not a regular file", false},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, ": not a regular file", false},
        {"a sparse file of 4 GiB", [](const fs::path& p) { write_file(p, ""); fs::resize_file(p, 4ull << 30); },
         ": larger than 65536 bytes", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ::setenv("QUILLMOOR_DATA_DIR", dir.path().c_str(), 1);
        const fs::path path = dir.path() / "auth" / "tolved_token.json";
        fs::create_directories(path.parent_path());
        c.make(path);
        posix::PosixEnvironment env;
        posix::PosixFileSystem files;
        auto reading = std::async(std::launch::async, [&] { return read_token_file(env, PathStyle::Posix, files); });
        if (reading.wait_for(5s) != std::future_status::ready) {
            // Let a read stuck on the FIFO go, so the test can end.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << c.name << ": reading the token waited";
            continue;
        }
        auto token = reading.get();
        ASSERT_EQ(token.ok(), c.ok) << c.name << ": " << (token ? token.value() : token.error());
        if (c.ok) {
            EXPECT_EQ(token.value(), c.expected) << c.name;
        } else {
            EXPECT_EQ(token.error(), "read " + path.string() + c.expected) << c.name;
        }
    }
}

TEST(ProcessClock, CountsFromTheProcessStartAndOnlyForwards) {
    // This test process started moments ago, not before the machine did.
    const double first = posix::ms_since_process_start();
    ASSERT_GE(first, 0);
    EXPECT_LT(first, 10 * 60 * 1000.0);
    const double second = posix::ms_since_process_start();
    EXPECT_GE(second, first);
}

}  // namespace
}  // namespace quillmoor
