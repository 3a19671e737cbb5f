#pragma once
// What kind of build this is, decided when the shell is configured (the QUILLMOOR_DEV_BUILD
// option). Development builds fall back to the project's virtual environment or the system
// Python when no interpreter ships beside the program, and allow the project's skills folder.

#include <optional>
#include <string>

namespace quillmoor {

enum class BuildKind { Release, Development };

[[nodiscard]] BuildKind this_build_kind();

// The repository root recorded at build time; none in a release build.
[[nodiscard]] std::optional<std::string> development_project_folder();

}  // namespace quillmoor
