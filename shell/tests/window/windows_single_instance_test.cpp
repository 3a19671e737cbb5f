// Single instance on Windows between two processes: the helper program beside these tests is the
// other instance, or the later start.
#include "native_platform.hpp"
#include "window/windows.single_instance.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <random>
#include <string_view>
#include <thread>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;

// One run of the helper program, its error output read line by line.
class Helper {
public:
    Helper(windows::WindowsProcesses& processes, const std::string& mode, const std::string& name) {
        windows::WindowsEnvironment env;
        LaunchOptions options;
        options.program = env.executable_folder().value() + "\\single_instance_helper.exe";
        options.args = {mode, name};
        options.capture_stderr = true;
        auto spawned = processes.spawn(options);
        if (!spawned) {
            ADD_FAILURE() << spawned.error();
            return;
        }
        process_ = std::move(spawned).value();
        pipe_ = process_->take_error_pipe();
        reader_ = std::thread([this] {
            std::array<char, 1024> buffer{};
            for (;;) {
                auto got = pipe_->read(buffer);
                if (!got || got.value() == 0) break;
                std::lock_guard lock(mutex_);
                // The C runtime writes text lines with CR LF.
                for (const char c : std::string_view(buffer.data(), got.value())) {
                    if (c != '\r') text_.push_back(c);
                }
            }
        });
    }
    ~Helper() {
        if (process_ && !process_->has_ended().value().has_value()) (void)process_->terminate(1);
        if (reader_.joinable()) reader_.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Waits up to 20 seconds for the line, pumping `pump` meanwhile (the instance of this process
    // takes its hand-overs only while its messages are taken).
    bool said(const std::string& line, const std::function<void()>& pump = [] {}) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            pump();
            {
                std::lock_guard lock(mutex_);
                if (text_.find(line + "\n") != std::string::npos) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    Process& process() { return *process_; }

private:
    std::unique_ptr<Process> process_;
    std::unique_ptr<ByteStream> pipe_;
    std::mutex mutex_;
    std::string text_;
    std::thread reader_;
};

class WindowsSingleInstance : public ::testing::Test {
protected:
    // A name of this test's own, so no other run meets it.
    std::string name = "com.ondrel.tolve.next.test-" + std::to_string(std::random_device()());
    windows::WindowsProcesses processes;
};

TEST_F(WindowsSingleInstance, ALaterStartHandsOverAndTheFirstComesToTheFront) {
    Helper first(processes, "serve", name);
    ASSERT_TRUE(first.said("window minimised=yes")) << first.text();

    auto here = SingleInstance::acquire(name, {"tolve_desktop_next", "--ignored"}, "C:\\");
    ASSERT_TRUE(here) << here.error();
    EXPECT_EQ(here.value(), nullptr) << "handed over";
    ASSERT_TRUE(first.said("presented: visible=yes, minimised=no, foreground=yes")) << first.text();
    EXPECT_EQ(first.process().wait().value(), ExitStatus::code(0));
}

TEST_F(WindowsSingleInstance, TheInstanceHereTakesAStartFromAnotherProcess) {
    auto here = SingleInstance::acquire(name, {}, "C:\\");
    ASSERT_TRUE(here && here.value()) << (here ? "handed over" : here.error());
    SingleInstance::Listener& listener = *here.value();
    int presented = 0;
    on_hand_over(listener, [&] { ++presented; });

    Helper later(processes, "start", name);
    int taken = 0;
    ASSERT_TRUE(later.said("handed over", [&] { taken += listener.accept_pending(); })) << later.text();
    EXPECT_EQ(later.process().wait().value(), ExitStatus::code(0));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(presented, 1);
}

// A start that reaches an instance on its way out waits until that instance has stopped its service,
// then starts afresh instead of handing over to it.
TEST_F(WindowsSingleInstance, AStartDuringShutdownWaitsAndStartsAfresh) {
    auto here = SingleInstance::acquire(name, {}, "C:\\");
    ASSERT_TRUE(here && here.value());
    auto exit_lock = here.value()->retire();
    ASSERT_NE(exit_lock, nullptr);
    EXPECT_EQ(here.value()->retire(), nullptr) << "retiring twice does nothing";

    Helper later(processes, "start", name);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(later.process().has_ended().value().has_value()) << "it waits while the service is stopped: "
                                                                   << later.text();
    exit_lock.reset();
    EXPECT_TRUE(later.said("a fresh instance")) << later.text();
    EXPECT_EQ(later.process().wait().value(), ExitStatus::code(0));
}

// An instance that is killed lets its mutex go with it (abandoned), and its window goes too.
TEST_F(WindowsSingleInstance, AnInstanceThatWasKilledIsReplaced) {
    {
        Helper first(processes, "serve", name);
        ASSERT_TRUE(first.said("window minimised=yes")) << first.text();
        ASSERT_TRUE(first.process().terminate(9));
        ASSERT_TRUE(first.process().wait());
    }
    auto here = SingleInstance::acquire(name, {}, "C:\\");
    ASSERT_TRUE(here) << here.error();
    EXPECT_NE(here.value(), nullptr) << "a fresh instance";
}

TEST_F(WindowsSingleInstance, ANameThatCannotNameAMutexIsAnError) {
    EXPECT_FALSE(SingleInstance::acquire("a\\b", {}, "C:\\"));
    EXPECT_FALSE(SingleInstance::acquire("", {}, "C:\\"));
}

}  // namespace
}  // namespace quillmoor
