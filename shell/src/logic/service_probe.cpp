/*
 * Decides who holds the service's port by connecting to it, sending one authenticated health
 * request and judging the whole reply. A port counts as free only when the connection is refused;
 * every later doubt, from an unreadable token to a malformed body, ends as Foreign. Callers can
 * therefore start a service on Free and reuse one on Ours without handling errors.
 */
#include "service_probe.hpp"

#include "locations.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace quillmoor {

namespace {

constexpr std::chrono::milliseconds kExchangeTime{2000};
constexpr std::size_t kMaxAnswerBytes = 65536;
constexpr std::size_t kReadPiece = 4096;

}  // namespace

const char* to_string(ProbeOutcome outcome) {
    switch (outcome) {
        case ProbeOutcome::Free: return "Free";
        case ProbeOutcome::Ours: return "Ours";
        case ProbeOutcome::Foreign: return "Foreign";
    }
    return "Foreign";
}

// HTTP/1.0 with "Connection: close" makes the server end the connection after its answer, and
// probe_service relies on that to know the answer is complete.
std::string identity_request(std::uint16_t port, std::string_view token) {
    std::string request = "GET /health HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    request += "Authorization: Bearer ";
    request += token;
    request += "\r\nConnection: close\r\n\r\n";
    return request;
}

ProbeOutcome judge_identity_answer(std::string_view answer) {
    const auto head_end = answer.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return ProbeOutcome::Foreign;
    // Thirteen characters cover the version, the code and the space after it, so "HTTP/1.1 2000"
    // does not pass as 200.
    const std::string_view status = answer.substr(0, 13);
    if (status != "HTTP/1.0 200 " && status != "HTTP/1.1 200 ") return ProbeOutcome::Foreign;
    // With exceptions off, malformed JSON yields a discarded value, which fails the object check
    // below.
    const auto body = nlohmann::json::parse(answer.substr(head_end + 4), nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return ProbeOutcome::Foreign;
    const auto service = body.find("service");
    const auto mode = body.find("launch_mode");
    const bool ours = service != body.end() && *service == "tolved" && mode != body.end() && *mode == "desktop";
    return ours ? ProbeOutcome::Ours : ProbeOutcome::Foreign;
}

ProbeOutcome probe_service(const ShellPlatform& platform, std::uint16_t port,
                           std::chrono::milliseconds connect_timeout) {
    // The connection closes when `link` goes out of scope, whatever the outcome.
    auto link = platform.sockets.connect("127.0.0.1", port, connect_timeout);
    if (!link.connection) return link.refused ? ProbeOutcome::Free : ProbeOutcome::Foreign;

    auto token = read_token_file(platform.env, platform.style, platform.files);
    if (!token) return ProbeOutcome::Foreign;
    // A line break in the token would let the token file add headers to the request.
    if (token->find_first_of("\r\n") != std::string::npos) return ProbeOutcome::Foreign;

    // One deadline spans sending and receiving: if sending takes 500 ms, about 1500 ms remain for
    // the answer. A peer that trickles bytes cannot extend it.
    const auto deadline = platform.clock.now() + kExchangeTime;
    if (!link.connection->send_all(identity_request(port, token.value()), kExchangeTime)) {
        return ProbeOutcome::Foreign;
    }

    std::string answer;
    std::array<char, kReadPiece> piece{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - platform.clock.now());
        if (left.count() <= 0) return ProbeOutcome::Foreign;
        auto got = link.connection->receive(piece, left);
        if (!got) return ProbeOutcome::Foreign;
        if (got.value() == 0) break;
        answer.append(piece.data(), got.value());
        // Checked after each piece, so an answer of exactly 65536 bytes passes and the buffer
        // never grows more than one piece beyond that.
        if (answer.size() > kMaxAnswerBytes) return ProbeOutcome::Foreign;
    }
    return judge_identity_answer(answer);
}

}  // namespace quillmoor
