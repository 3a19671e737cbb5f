#pragma once
// Who holds the service's port. The identity request is `GET /health` over HTTP/1.0; the service
// answers 200 with a JSON object, and only one whose "service" is "tolved" and whose
// "launch_mode" is "desktop" (the service reads QUILLMOOR_LAUNCH_MODE, which the shell sets for
// every launch) is a compatible desktop instance the shell may reuse.

#include "shell_platform.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor {

enum class ProbeOutcome {
    Free,     // nothing accepts connections on the port
    Ours,     // a compatible desktop instance of the service answers
    Foreign,  // something else holds the port, or its identity cannot be confirmed
};

[[nodiscard]] const char* to_string(ProbeOutcome outcome);

// The exact request the probe sends.
[[nodiscard]] std::string identity_request(std::uint16_t port, std::string_view token);

// Judges a whole answer (status line, headers, body) to the identity request.
[[nodiscard]] ProbeOutcome judge_identity_answer(std::string_view answer);

// Connects within `connect_timeout`, then allows 2 seconds for the exchange and at most 64 KiB of
// answer. Never logs the token.
[[nodiscard]] ProbeOutcome probe_service(const ShellPlatform& platform, std::uint16_t port,
                                         std::chrono::milliseconds connect_timeout);

}  // namespace quillmoor
