#pragma once
// The table of named commands the interface may call. The bridge checks a call against its entry
// (known name, every argument present with the right JSON type) before `run` is entered, so a
// handler only ever sees well-formed arguments.

#include "command_result.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quillmoor {

enum class ArgType { Boolean, String };

struct ArgSpec {
    std::string name;
    ArgType type;
};

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    std::function<CommandResult(const nlohmann::json& args)> run;
};

using CommandTable = std::vector<CommandSpec>;

}  // namespace quillmoor
