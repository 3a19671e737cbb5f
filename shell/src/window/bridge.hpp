#pragma once
// The command bridge between the page and the shell, without the web view: checks who calls and
// whether the call fits the command table, runs the command, and encodes the answer for the page
// script. The window host only carries texts to and from here.

#include "command_table.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// "scheme://host[:port]" of an absolute address, lower-cased; empty when it has none.
std::string origin_of(std::string_view uri);

// Checks a call against the table (known name; each argument present with the right JSON type;
// the arguments an object) and only then runs the command. A command that throws anyway is
// answered as a failure, so no exception reaches the web view.
CommandResult dispatch(const CommandTable& table, std::string_view command, const nlohmann::json& args);

class Bridge {
public:
    // `page_key` is a per-run secret that only the script the shell injects into the main frame
    // knows: frames can reach the message channel but not the key.
    Bridge(CommandTable table, std::vector<std::string> trusted_origins, std::string page_key);

    // Answers one message of the page at `page_uri` (the main frame's address). The message is the
    // JSON text {"key", "command", "args"}; the answer is the JSON text {"ok": true, "value": …} or
    // {"ok": false, "error": "…"}.
    [[nodiscard]] std::string handle(std::string_view page_uri, std::string_view message) const;

    [[nodiscard]] bool is_trusted(std::string_view page_uri) const;
    // Whether the table holds `command`.
    [[nodiscard]] bool answers(std::string_view command) const;
    [[nodiscard]] const std::string& page_key() const { return page_key_; }
    [[nodiscard]] const std::vector<std::string>& trusted_origins() const { return trusted_origins_; }

private:
    CommandTable table_;
    std::vector<std::string> trusted_origins_;
    std::string page_key_;
};

}  // namespace quillmoor
