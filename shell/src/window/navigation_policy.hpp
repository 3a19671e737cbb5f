#pragma once
// What the window does with a navigation the page starts. Plain C++ so the rule is tested without
// a web view.

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

enum class NavigationVerdict { Load, OpenExternally, Refuse };

struct NavigationRequest {
    std::string uri;
    bool new_window = false;  // target "_blank" or window.open
    unsigned mouse_button = 0;  // 1 is the primary button; 0 when no click started it
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// A primary-button click (no Alt or Meta) on an http:, https:, mailto: or tel: link that targets a
// new window or is held with Ctrl or Shift goes to the system's default handler. Pages of the
// trusted origins load, and so do about:blank and about:srcdoc (frames of the page; its CSP
// decides what frames may show). Everything else is refused: the window never leaves the application.
NavigationVerdict decide_navigation(const NavigationRequest& request, const std::vector<std::string>& trusted_origins);

// The four schemes the link opener hands to the system.
bool is_external_scheme(std::string_view uri);

}  // namespace quillmoor
