/*
 * Sorts a navigation by the first rule that matches. The click rule precedes the origin rule, so a
 * Ctrl-click on a trusted https page still opens externally.
 */
#include "window/navigation_policy.hpp"

#include "window/bridge.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillmoor {

bool is_external_scheme(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(uri.substr(0, colon));
    // Lowercasing lets "HTTPS:" match; the unsigned char parameter keeps negative char values out
    // of tolower.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> schemes{"http", "https", "mailto", "tel"};
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

NavigationVerdict decide_navigation(const NavigationRequest& request, const std::vector<std::string>& trusted_origins) {
    const bool opens_elsewhere = request.new_window || request.ctrl || request.shift;
    // A script's window.open without a click has button 0, so it fails here and is refused below.
    if (request.mouse_button == 1 && !request.alt && !request.meta && opens_elsewhere &&
        is_external_scheme(request.uri)) {
        return NavigationVerdict::OpenExternally;
    }
    // Holds even for trusted origins, so it must precede their check.
    if (request.new_window) return NavigationVerdict::Refuse;
    const auto origin = origin_of(request.uri);
    // An empty origin never matches, even if the list holds an empty string.
    if (!origin.empty() && std::find(trusted_origins.begin(), trusted_origins.end(), origin) != trusted_origins.end()) {
        return NavigationVerdict::Load;
    }
    if (request.uri == "about:blank" || request.uri == "about:srcdoc") {
        return NavigationVerdict::Load;
    }
    return NavigationVerdict::Refuse;
}

}  // namespace quillmoor
