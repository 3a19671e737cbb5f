#pragma once
// The one shape every shell command answers with: a JSON value, or one human-readable failure
// text. Nothing else crosses the bridge; in particular no exception leaves a command. Values keep
// their members in the order they were written (the health record's order is part of its contract).

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <variant>

namespace quillmoor {

class CommandResult {
public:
    static CommandResult ok(nlohmann::ordered_json value = nullptr) { return CommandResult(std::move(value)); }
    static CommandResult fail(std::string text) { return CommandResult(Failure{std::move(text)}); }

    [[nodiscard]] bool is_ok() const { return std::holds_alternative<nlohmann::ordered_json>(state_); }
    // Only meaningful when is_ok().
    [[nodiscard]] const nlohmann::ordered_json& value() const { return std::get<nlohmann::ordered_json>(state_); }
    // Only meaningful when !is_ok().
    [[nodiscard]] const std::string& error() const { return std::get<Failure>(state_).text; }

private:
    struct Failure {
        std::string text;
    };
    explicit CommandResult(nlohmann::ordered_json value) : state_(std::move(value)) {}
    explicit CommandResult(Failure failure) : state_(std::move(failure)) {}
    std::variant<nlohmann::ordered_json, Failure> state_;
};

}  // namespace quillmoor
