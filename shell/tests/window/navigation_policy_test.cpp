/*
 * Puts requests through `decide_navigation` and compares the verdict: load in the window, open
 * externally, or refuse. The requests are mostly variations on a click, so neighbouring cases show
 * which property changes the verdict.
 */
#include "window/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(NavigationPolicy, KeepsTheWindowOnTheApplicationAndSendsLinksOut) {
    const std::vector<std::string> origins{"quillmoor://app"};
    using V = NavigationVerdict;
    struct Case {
        NavigationRequest request;
        V verdict;
        const char* why;
    };
    // A click with the primary button and no modifier keys; the variants below change one property
    // of it.
    const auto click = [](std::string uri, bool blank) {
        NavigationRequest r;
        r.uri = std::move(uri);
        r.new_window = blank;
        r.mouse_button = 1;
        return r;
    };
    // Not a new window, yet it opens externally, while the same address without Ctrl is refused:
    // the modifier makes the difference. Shift does the same for the mail link.
    auto ctrl = click("https://example.org/", false);
    ctrl.ctrl = true;
    auto shift = click("mailto:ana@example.org", false);
    shift.shift = true;
    // A new window with this address would open externally, so the refusal comes from Alt alone.
    // The Meta and middle button cases are built the same way.
    auto alt = click("https://example.org/", true);
    alt.alt = true;
    auto meta = click("https://example.org/", true);
    meta.meta = true;
    auto middle = click("https://example.org/", true);
    middle.mouse_button = 2;
    // No button is set, which is how a request without a click looks. Otherwise it equals the
    // "target _blank" case, which opens.
    NavigationRequest scripted;
    scripted.uri = "https://example.org/";
    scripted.new_window = true;

    const Case cases[] = {
        {click("quillmoor://app/home/", false), V::Load, "own page"},
        {click("https://example.org/", true), V::OpenExternally, "target _blank"},
        {click("tel:+420123", true), V::OpenExternally, "tel link"},
        {ctrl, V::OpenExternally, "ctrl click"},
        {shift, V::OpenExternally, "shift click on mailto"},
        {alt, V::Refuse, "alt held"},
        {meta, V::Refuse, "meta held"},
        {middle, V::Refuse, "not the primary button"},
        {scripted, V::Refuse, "window.open without a click"},
        {click("ftp://example.org/", true), V::Refuse, "other scheme"},
        {click("https://example.org/", false), V::Refuse, "plain navigation away"},
        {click("quillmoor://app/home/", true), V::Refuse, "own page in a new window"},
        {click("about:srcdoc", false), V::Load, "frame document"},
        {click("file:///etc/passwd", false), V::Refuse, "local file"},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.request, origins), c.verdict) << c.why;
}

}  // namespace
}  // namespace quillmoor
