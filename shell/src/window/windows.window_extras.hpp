#pragma once
// What only the Windows window host has, in plain Win32 for the WebView2 host to call: the taskbar
// button's overlay icon, the title bar's colours through the Desktop Window Manager, bringing the
// window to the front for a later start, and the system's default handler for an address.

#include "platform.hpp"
#include "unique_handle.hpp"
#include "window/facility_commands.hpp"

#include <cstdint>
#include <string>

struct ITaskbarList3;

namespace quillmoor::windows {

// An icon of the image's size from its straight-alpha RGBA pixels.
[[nodiscard]] Result<UniqueIcon> icon_from_rgba(const RgbaImage& image);

// The overlay of a window's taskbar button (ITaskbarList3::SetOverlayIcon). COM must be started on
// the calling thread, as the window host does for its web view.
class TaskbarButton final : public Taskbar {
public:
    explicit TaskbarButton(HWND window);
    ~TaskbarButton() override;
    TaskbarButton(const TaskbarButton&) = delete;
    TaskbarButton& operator=(const TaskbarButton&) = delete;
    Status set_overlay(const RgbaImage& image) override;
    Status clear_overlay() override;

private:
    Status put(HICON icon, const wchar_t* description);
    HWND window_;
    ComPtr<ITaskbarList3> taskbar_;
};

// The colour as Windows writes it, 0x00BBGGRR: #17131A is 0x1A1317.
[[nodiscard]] std::uint32_t colorref_of(Colour colour);

// The title bar's caption and caption-text colours (DWMWA_CAPTION_COLOR, DWMWA_TEXT_COLOR).
// Systems before Windows 11 refuse them; the shell ignores that.
Status set_caption_colours(HWND window, Colour caption, Colour text);
// A dark title bar and frame (DWMWA_USE_IMMERSIVE_DARK_MODE), for the dark theme.
Status set_dark_title_bar(HWND window, bool dark);

// Shows the window, un-minimises it and gives it the keyboard focus, in that order. Answers
// whether it is now the foreground window (the system may refuse that to a program in the
// background).
bool present_window(HWND window);

// Hands an address to the system's default handler (the user's browser for http and https).
Status open_with_default_handler(const std::string& address);

}  // namespace quillmoor::windows
