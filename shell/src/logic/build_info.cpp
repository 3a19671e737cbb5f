#include "build_info.hpp"

namespace quillmoor {

BuildKind this_build_kind() {
#if QUILLMOOR_DEV_BUILD
    return BuildKind::Development;
#else
    return BuildKind::Release;
#endif
}

std::optional<std::string> development_project_folder() {
#if QUILLMOOR_DEV_BUILD
    return std::string(QUILLMOOR_PROJECT_DIR);
#else
    // A user's computer has no checkout of the project, so a release build names none.
    return std::nullopt;
#endif
}

}  // namespace quillmoor
