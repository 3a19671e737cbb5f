#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// The script the shell runs in the main frame of the application's pages before any page script:
// it defines window.__QUILLMOOR__ over the message handler named `handler`.
std::string bridge_script(std::string_view handler, std::string_view page_key, const std::vector<std::string>& origins);

}  // namespace quillmoor
