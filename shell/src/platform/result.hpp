#pragma once
// A value or one human-readable error text. Platform calls and shell rules answer with this
// instead of throwing, so a failure can travel to the interface unchanged as a command failure.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillmoor {

struct Error {
    std::string text;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only meaningful when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only meaningful when !ok().
    [[nodiscard]] const std::string& error() const { return std::get<1>(state_).text; }

private:
    std::variant<T, Error> state_;
};

struct Done {};
using Status = Result<Done>;

inline Status done() { return Status(Done{}); }

}  // namespace quillmoor
