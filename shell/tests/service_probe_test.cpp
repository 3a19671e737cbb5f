/*
 * Checks how whatever answers on a local port is sorted into Ours, Foreign or Free. The raw answer
 * text is judged on its own first, then the Probe fixture runs the whole probe against simulated
 * files, sockets and clock. A test scripts world.sockets.listeners[kPort] before it calls run(),
 * and a port without an entry there refuses the connection.
 */
#include "service_probe.hpp"
#include "sim_platform.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
constexpr std::uint16_t kPort = 9410;

// Both JSON members must match and the status must be exactly 200: the 2000 row fails although its
// text begins with 200, and the 401 row fails although its body is right. HTTP/1.0 and extra
// members are accepted.
TEST(IdentityAnswer, OnlyACompatibleDesktopServiceIsOurs) {
    struct Case {
        std::string answer;
        ProbeOutcome outcome;
    };
    const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    const Case cases[] = {
        {ok_head + R"({"service":"tolved","launch_mode":"desktop"})", ProbeOutcome::Ours},
        {"HTTP/1.0 200 OK\r\n\r\n" R"({"service":"tolved","launch_mode":"desktop","x":1})", ProbeOutcome::Ours},
        {ok_head + R"({"service":"tolved","launch_mode":"server"})", ProbeOutcome::Foreign},
        {ok_head + R"({"service":"other","launch_mode":"desktop"})", ProbeOutcome::Foreign},
        {ok_head + R"({"service":"tolved"})", ProbeOutcome::Foreign},
        {ok_head + R"(["tolved","desktop"])", ProbeOutcome::Foreign},
        {ok_head + "<html>hello</html>", ProbeOutcome::Foreign},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n" R"({"service":"tolved","launch_mode":"desktop"})", ProbeOutcome::Foreign},
        {"HTTP/1.1 2000 OK\r\n\r\n" R"({"service":"tolved","launch_mode":"desktop"})", ProbeOutcome::Foreign},
        {"HTTP/1.1 200 OK\r\n" R"({"service":"tolved","launch_mode":"desktop"})", ProbeOutcome::Foreign},  // no empty line
        {"SSH-2.0-OpenSSH_9.2\r\n", ProbeOutcome::Foreign},
        {"", ProbeOutcome::Foreign},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_identity_answer(c.answer), c.outcome) << c.answer;
}

class Probe : public ::testing::Test {
protected:
    // The token file sits under the folder named by QUILLMOOR_DATA_DIR, so both must be in place
    // before run() for a request to be sent.
    Probe() {
        world.env.vars = {{"QUILLMOOR_DATA_DIR", "/d"}};
        world.files.add_file("/d/auth/tolved_token.json", R"({"token":"secret-token"})");
    }
    ProbeOutcome run(std::chrono::milliseconds timeout = 500ms) {
        return probe_service(world.platform(), kPort, timeout);
    }
    sim::World world{PathStyle::Posix};
};

TEST_F(Probe, SendsExactlyTheIdentityRequest) {
    world.sockets.listeners[kPort] = sim::SimSockets::desktop_service();
    EXPECT_EQ(run(5000ms), ProbeOutcome::Ours);
    ASSERT_EQ(world.sockets.sent.size(), 1u);
    EXPECT_EQ(world.sockets.sent[0],
              "GET /health HTTP/1.0\r\nHost: 127.0.0.1:9410\r\nAuthorization: Bearer secret-token\r\n"
              "Connection: close\r\n\r\n");
    // The caller's timeout reaches the connect step unchanged.
    EXPECT_EQ(world.sockets.connect_timeouts, std::vector<std::chrono::milliseconds>{5000ms});
}

// With no listener the simulated connect sets its refused flag, which means Free. A connect_error
// leaves that flag alone, so the port counts as taken by something else.
TEST_F(Probe, RefusedIsFreeAndOtherConnectFailuresAreForeign) {
    EXPECT_EQ(run(), ProbeOutcome::Free);
    world.sockets.listeners[kPort].connect_error = "timed out";
    EXPECT_EQ(run(), ProbeOutcome::Foreign);
}

TEST_F(Probe, ATokenThatCannotBeUsedMakesTheListenerForeign) {
    world.sockets.listeners[kPort] = sim::SimSockets::desktop_service();
    // These are raw strings, so the backslashes reach the JSON parser, which turns them into real
    // line breaks. Such a token would split the Authorization header.
    for (const char* file : {R"({"token":"a\r\nX-Evil: 1"})", R"({"token":"a\nb"})", R"({"token":""})"}) {
        world.files.add_file("/d/auth/tolved_token.json", file);
        EXPECT_EQ(run(), ProbeOutcome::Foreign) << file;
    }
    world.files.remove("/d/auth/tolved_token.json");
    EXPECT_EQ(run(), ProbeOutcome::Foreign);
    // Nothing was sent in any of the four runs, so the token is checked before the request goes
    // out.
    EXPECT_TRUE(world.sockets.sent.empty());
}

TEST_F(Probe, AnswersThatBreakTheFramingAreForeign) {
    struct Case {
        const char* name;
        sim::Listener listener;
    };
    sim::Listener too_big = sim::SimSockets::desktop_service();
    // The first chunk is already a complete, valid answer; the 65536 blanks after it push the
    // total over the limit.
    too_big.answer.push_back({std::string(65536, ' ')});
    sim::Listener slow = sim::SimSockets::desktop_service();
    slow.answer.insert(slow.answer.begin(), sim::Chunk{"", 2100ms});
    sim::Listener slow_in_pieces;
    // Five pieces of 500 ms make 2500 ms, though no single wait is longer than 2 s.
    for (int i = 0; i < 5; ++i) slow_in_pieces.answer.push_back({"HTTP/1.1 200 OK\r\n", 500ms});
    sim::Listener read_error = sim::SimSockets::desktop_service();
    // The error arrives after a full valid answer, so a good start does not rescue a failed read.
    read_error.answer.push_back({"", 0ms, "Connection reset by peer"});
    sim::Listener send_error = sim::SimSockets::desktop_service();
    send_error.send_error = "Broken pipe";

    const Case cases[] = {{"more than 64 KiB", too_big},
                          {"first byte after 2 s", slow},
                          {"pieces adding up past 2 s", slow_in_pieces},
                          {"read error", read_error},
                          {"send error", send_error}};
    for (const auto& c : cases) {
        world.sockets.listeners[kPort] = c.listener;
        EXPECT_EQ(run(), ProbeOutcome::Foreign) << c.name;
    }
}

TEST_F(Probe, AnAnswerJustUnderTheLimitsIsStillJudged) {
    sim::Listener l;
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    std::string body = R"({"service":"tolved","launch_mode":"desktop","pad":")";
    // The head has 19 bytes and the body so far 51, so 65536 - 19 - 51 - 2 = 65464 fill bytes plus
    // the closing quote and brace give exactly 65536 in total. The two 900 ms delays add up to
    // 1800 ms, just under 2 s.
    body += std::string(65536 - head.size() - body.size() - 2, 'p') + "\"}";
    l.answer.push_back({head, 900ms});
    l.answer.push_back({body, 900ms});
    world.sockets.listeners[kPort] = l;
    EXPECT_EQ(run(), ProbeOutcome::Ours);
}

}  // namespace
}  // namespace quillmoor
