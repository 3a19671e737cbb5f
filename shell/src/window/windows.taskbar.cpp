// The attention badge on the taskbar button.
#include "window/windows.window_extras.hpp"

#include "window/icon_overlay.hpp"
#include "windows_platform.hpp"

#include <shobjidl.h>

#include <cstring>

namespace quillmoor::windows {

namespace {

// COM calls answer their failure as the HRESULT itself, so the code is passed in here instead of
// being read from the thread's last error as last_error_text() does.
std::string com_error_text(const char* what, HRESULT result) {
    return std::string(what) + ": " + error_text(static_cast<unsigned long>(result));
}

}  // namespace

// Copies the pixels into a 32-bit bitmap whose memory it can write, pairs that with a mask and has
// CreateIconIndirect build the icon. That call copies both bitmaps, so they can go when this
// function returns while the caller owns only the icon.
Result<UniqueIcon> icon_from_rgba(const RgbaImage& image) {
    // The copy loop below runs to the length of rgba, but the bitmap is sized from width and
    // height, so the two must agree before anything is written.
    if (!is_well_formed(image)) return Error{"the icon's pixels do not match its size"};
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom, as the image has them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // The masks apply to the pixel read as one little-endian number: red 0x11, green 0x22, blue
    // 0x33, alpha 0xFF lies in memory as 33 22 11 FF and reads as 0xFF112233.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    UniqueBitmap colour(::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                           &bits, nullptr, 0));
    if (!colour || bits == nullptr) return Error{"cannot make the icon's bitmap: " + last_error_text()};
    auto* out = static_cast<std::uint8_t*>(bits);
    // At four bytes a pixel the bitmap's rows carry no padding, so one index serves both buffers.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        // Windows keeps each pixel as blue, green, red, alpha (straight alpha for icons).
        out[i] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i];
        out[i + 3] = image.rgba[i + 3];
    }
    ::GdiFlush();
    // The colour bitmap's alpha decides what shows; the monochrome mask is required all the same.
    UniqueBitmap mask(::CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
    if (!mask) return Error{"cannot make the icon's mask: " + last_error_text()};
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    UniqueIcon icon(::CreateIconIndirect(&info));
    if (!icon) return Error{"cannot make the icon: " + last_error_text()};
    return icon;
}

TaskbarButton::TaskbarButton(HWND window) : window_(window) {}
TaskbarButton::~TaskbarButton() = default;

// Makes the taskbar object on first use and keeps it for later calls. The member is set only once
// HrInit has succeeded, so after a failure the next call starts over instead of using a half-made
// object.
Status TaskbarButton::put(HICON icon, const wchar_t* description) {
    if (!taskbar_) {
        ITaskbarList3* made = nullptr;
        const HRESULT created = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                                   reinterpret_cast<void**>(&made));
        if (FAILED(created)) return Error{com_error_text("the taskbar is not available", created)};
        ComPtr<ITaskbarList3> taskbar(made);
        if (const HRESULT ready = taskbar.get()->HrInit(); FAILED(ready)) {
            return Error{com_error_text("the taskbar is not available", ready)};
        }
        taskbar_ = std::move(taskbar);
    }
    const HRESULT set = taskbar_.get()->SetOverlayIcon(window_, icon, description);
    if (FAILED(set)) return Error{com_error_text("cannot set the taskbar overlay", set)};
    return done();
}

// An image that cannot become an icon fails before the taskbar is called, so an overlay already
// showing stays.
Status TaskbarButton::set_overlay(const RgbaImage& image) {
    auto icon = icon_from_rgba(image);
    if (!icon) return Error{icon.error()};
    // The taskbar keeps its own copy, so the icon goes when this call ends.
    return put(icon->get(), L"Needs your attention");
}

// A null icon is what takes the overlay away. Clearing before anything was set still creates the
// taskbar object, and can fail for that reason.
Status TaskbarButton::clear_overlay() { return put(nullptr, nullptr); }

}  // namespace quillmoor::windows
