#include "window/single_instance.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillmoor {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillmoor-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        socket_ = folder_ + "/app.sock";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
    std::string socket_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverToTheFirst) {
    auto first = SingleInstance::acquire(socket_, {"tolve_desktop_next"}, "/");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_NE(first.value(), nullptr);
    EXPECT_EQ(first.value()->accept_pending(), 0);

    auto second = SingleInstance::acquire(socket_, {"tolve_desktop_next", "--ignored"}, "/home/ana");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second.value(), nullptr) << "the second start must end";
    EXPECT_EQ(first.value()->accept_pending(), 1);
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedInstanceIsTakenOver) {
    {
        // An instance that died without cleaning up: its socket file stays, nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(socket_));
    auto instance = SingleInstance::acquire(socket_, {}, "/");
    ASSERT_TRUE(instance.ok()) << instance.error();
    EXPECT_NE(instance.value(), nullptr);
}

TEST_F(SingleInstanceTest, EndingTheFirstInstanceFreesTheName) {
    {
        auto first = SingleInstance::acquire(socket_, {}, "/");
        ASSERT_TRUE(first.ok());
        ASSERT_NE(first.value(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(socket_));
    auto next = SingleInstance::acquire(socket_, {}, "/");
    ASSERT_TRUE(next.ok());
    EXPECT_NE(next.value(), nullptr);
}

TEST_F(SingleInstanceTest, AnUnusablePathIsAnError) {
    const auto result = SingleInstance::acquire(folder_ + "/missing-folder/app.sock", {}, "/");
    EXPECT_FALSE(result.ok());
}

}  // namespace
}  // namespace quillmoor
