#include "window/posix.single_instance.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

// The running instance's side of hand-overs, on a thread, as the event loop does it in the program.
class Serving {
public:
    explicit Serving(SingleInstance::Listener& listener)
        : thread_([this, &listener] {
              while (!stop_) {
                  pollfd ready{listener_fd(listener), POLLIN, 0};
                  if (::poll(&ready, 1, 20) > 0) taken_ += listener.accept_pending();
              }
          }) {}
    ~Serving() {
        stop_ = true;
        thread_.join();
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
    // How many hand-overs were taken, once the count has had up to 5 seconds to reach `expected`
    // (the start hears "taken" a moment before the count moves).
    [[nodiscard]] int taken(int expected) const {
        for (int i = 0; i < 250 && taken_ != expected; ++i) std::this_thread::sleep_for(20ms);
        return taken_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> taken_{0};
    std::thread thread_;
};

// What a start came to: "a fresh instance", "handed over", or its failure.
std::string outcome(const Result<std::unique_ptr<SingleInstance::Listener>>& started) {
    if (!started.ok()) return started.error();
    return started.value() ? "a fresh instance" : "handed over";
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillmoor-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        socket_ = folder_ + "/app.sock";
    }
    void TearDown() override {
        instances_.clear();
        std::filesystem::remove_all(folder_);
    }
    // One start; an instance it makes is kept in `instances_` until the test ends.
    std::string start(const std::vector<std::string>& args = {}) {
        auto started = SingleInstance::acquire(socket_, args, "/");
        std::string said = outcome(started);
        if (started.ok() && started.value()) instances_.push_back(std::move(started).value());
        return said;
    }

    std::string folder_;
    std::string socket_;
    std::vector<std::unique_ptr<SingleInstance::Listener>> instances_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverToTheFirst) {
    ASSERT_EQ(start({"tolve_desktop_next"}), "a fresh instance");
    EXPECT_EQ(instances_[0]->accept_pending(), 0);

    const Serving serving(*instances_[0]);
    EXPECT_EQ(start({"tolve_desktop_next", "--ignored"}), "handed over");
    EXPECT_EQ(serving.taken(1), 1);
}

// The first instance ends after a later one has taken the name (its socket was removed from under
// it): the first must not remove the later one's socket, or a third start would find nobody and
// run beside the second.
TEST_F(SingleInstanceTest, AnEndingInstanceRemovesOnlyItsOwnSocket) {
    ASSERT_EQ(start(), "a fresh instance");
    std::filesystem::remove(socket_);
    ASSERT_EQ(start(), "a fresh instance");

    instances_[0].reset();
    EXPECT_TRUE(std::filesystem::exists(socket_));
    const Serving serving(*instances_[1]);
    EXPECT_EQ(start(), "handed over") << "the third start must find the second";
    EXPECT_EQ(serving.taken(1), 1);
}

// A start that reaches an instance on its way out waits until that instance has stopped its service,
// then starts afresh instead of handing over to it.
TEST_F(SingleInstanceTest, AStartDuringShutdownWaitsAndStartsAfresh) {
    ASSERT_EQ(start(), "a fresh instance");
    auto second = std::async(std::launch::async, [&] { return outcome(SingleInstance::acquire(socket_, {}, "/")); });
    // Long enough for the second start to connect; the first's event loop is busy ending and never
    // answers.
    std::this_thread::sleep_for(200ms);

    auto exit_lock = instances_[0]->retire();
    ASSERT_NE(exit_lock, nullptr);
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout) << "it waits while the service is stopped";
    exit_lock.reset();
    EXPECT_EQ(second.get(), "a fresh instance");
    EXPECT_EQ(instances_[0]->retire(), nullptr) << "retiring twice does nothing";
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
    EXPECT_EQ(start(), "a fresh instance");
}

TEST_F(SingleInstanceTest, EndingTheFirstInstanceFreesTheName) {
    ASSERT_EQ(start(), "a fresh instance");
    instances_.clear();
    EXPECT_FALSE(std::filesystem::exists(socket_));
    EXPECT_EQ(start(), "a fresh instance");
}

TEST_F(SingleInstanceTest, AnUnusablePathIsAnError) {
    const auto result = SingleInstance::acquire(folder_ + "/missing-folder/app.sock", {}, "/");
    EXPECT_FALSE(result.ok());
}

}  // namespace
}  // namespace quillmoor
