// Title bar colours, bringing the window to the front, the default handler for addresses.
#include "window/windows.window_extras.hpp"

#include "wide_text.hpp"
#include "windows_platform.hpp"

#include <dwmapi.h>
#include <shellapi.h>

namespace quillmoor::windows {

namespace {

// Attributes of DwmSetWindowAttribute newer than the toolchain's headers (Windows 10 20H1 and
// Windows 11).
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kCaptionColour = 35;
constexpr DWORD kTextColour = 36;

// DWM reads `size` bytes from `value` during the call, so callers can pass the address of a local
// together with its sizeof.
Status set_attribute(HWND window, DWORD attribute, const void* value, DWORD size, const char* what) {
    const HRESULT result = ::DwmSetWindowAttribute(window, attribute, value, size);
    if (FAILED(result)) return Error{std::string(what) + ": " + error_text(static_cast<unsigned long>(result))};
    return done();
}

}  // namespace

std::uint32_t colorref_of(Colour colour) {
    return std::uint32_t{colour.red} | (std::uint32_t{colour.green} << 8) | (std::uint32_t{colour.blue} << 16);
}

// Both colours are tried even when the first is refused, and the earliest failure is answered: a
// refused caption hides whatever happened to the text.
Status set_caption_colours(HWND window, Colour caption, Colour text) {
    const COLORREF caption_ref = colorref_of(caption);
    const COLORREF text_ref = colorref_of(text);
    auto first = set_attribute(window, kCaptionColour, &caption_ref, sizeof caption_ref, "cannot colour the title bar");
    auto second = set_attribute(window, kTextColour, &text_ref, sizeof text_ref, "cannot colour the title text");
    return first ? second : first;
}

Status set_dark_title_bar(HWND window, bool dark) {
    // The attribute is a four-byte BOOL; passing the one-byte bool would give the wrong size.
    const BOOL value = dark ? TRUE : FALSE;
    return set_attribute(window, kUseImmersiveDarkMode, &value, sizeof value, "cannot set the title bar's theme");
}

bool present_window(HWND window) {
    ::ShowWindow(window, SW_SHOW);
    // SW_SHOW leaves a minimised window minimised. The restore is kept to that case because
    // SW_RESTORE would also shrink a maximised window to its normal size.
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
    ::SetFocus(window);
    // The system can refuse the foreground request, so the result is read back from it.
    return ::GetForegroundWindow() == window;
}

Status open_with_default_handler(const std::string& address) {
    auto wide = to_wide(address, "the address");
    if (!wide) return Error{wide.error()};
    // Answers a number above 32 when the handler was started.
    const auto started = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // The HINSTANCE that ShellExecuteW returns is only a number to compare, not a module to free;
    // values up to 32 are failures.
    if (started <= 32) return Error{"no program opened " + address + ": " + last_error_text()};
    return done();
}

}  // namespace quillmoor::windows
