// The Windows window extras without a web view: the overlay icon built from the attention badge,
// the title bar's colours, the taskbar button.
#include "attention_badge.hpp"
#include "window/windows.window_extras.hpp"

#include <gtest/gtest.h>

#include <objbase.h>

namespace quillmoor::windows {
namespace {

// Wine's ntdll exports this function and the one in Windows does not. The library is loaded in
// every process, so the handle is there to ask.
bool under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The pixels of an icon's colour bitmap as RGBA, read back from the system.
RgbaImage pixels_of(HICON icon) {
    ICONINFO info{};
    // The empty image returned on failure has no size, so the caller's comparisons fail instead of
    // reading stray pixels.
    if (!::GetIconInfo(icon, &info)) return {};
    // `GetIconInfo` makes new bitmaps that the caller must delete, so both get an owner at once,
    // the mask too although its pixels are not read.
    UniqueBitmap colour(info.hbmColor);
    UniqueBitmap mask(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(colour.get(), sizeof bitmap, &bitmap);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = bitmap.bmWidth;
    // A negative height asks for the rows from top to bottom, the order `RgbaImage` uses; a
    // positive one would return the picture upside down.
    header.bmiHeader.biHeight = -bitmap.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    RgbaImage image{static_cast<std::uint32_t>(bitmap.bmWidth), static_cast<std::uint32_t>(bitmap.bmHeight), {}};
    // Pixels of 32 bits fill whole rows without padding, so width * height * 4 bytes is exactly
    // what `GetDIBits` writes.
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    const HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, colour.get(), 0, image.height, image.rgba.data(), &header, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // The system stores blue, green, red, alpha. Swapping the first and third byte of each pixel
    // gives RGBA; green and alpha are already in place.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

TEST(WindowsTaskbar, TheOverlayIconCarriesTheBadge) {
    const RgbaImage badge = make_attention_badge();
    auto icon = icon_from_rgba(badge);
    ASSERT_TRUE(icon) << icon.error();
    const RgbaImage back = pixels_of(icon->get());
    EXPECT_EQ(back.width, 32u);
    EXPECT_EQ(back.height, 32u);
    // All bytes must survive the way into the icon and back, so a swapped channel, flipped rows or
    // colours multiplied by alpha would each show.
    EXPECT_EQ(back.rgba, badge.rgba) << "orange disc, transparent corners, straight alpha";

    EXPECT_EQ(icon_from_rgba(RgbaImage{32, 32, std::vector<std::uint8_t>(10)}).error(),
              "the icon's pixels do not match its size");
}

TEST(WindowsTaskbar, TheBadgeIsPutOnTheButtonAndTakenOff) {
    // COM has to be running on this thread before the taskbar button is used.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"Quillmoor taskbar test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_SHOW);
    {
        // The inner block ends the button's life before the window is destroyed and COM is closed
        // at the end of the test.
        TaskbarButton button(window);
        auto set = button.set_overlay(make_attention_badge());
        // Both conditions are needed: a failure on Windows itself goes on to the checks below and
        // fails the test, and a Wine that can do it is tested in full.
        if (!set && under_wine()) {
            ::DestroyWindow(window);
            ::CoUninitialize();
            GTEST_SKIP() << "Wine's taskbar has no overlay icons: " << set.error();
        }
        EXPECT_TRUE(set) << set.error();
        EXPECT_TRUE(button.set_overlay(make_attention_badge())) << "twice: the badge stays";
        EXPECT_TRUE(button.clear_overlay());
        EXPECT_TRUE(button.clear_overlay()) << "clearing none is no error";
    }
    ::DestroyWindow(window);
    ::CoUninitialize();
}

TEST(WindowsTitleBar, ColoursAreGivenInBlueGreenRedOrder) {
    // Red goes into the lowest byte and blue into the third, so 17 13 1A becomes 0x1A1317. Alpha
    // has no place in the result.
    EXPECT_EQ(colorref_of(Colour{0x17, 0x13, 0x1A, 0xFF}), 0x1A1317u);
    EXPECT_EQ(colorref_of(Colour{0xF3, 0xE6, 0xD4, 0xFF}), 0xD4E6F3u);
}

TEST(WindowsTitleBar, TheDesktopWindowManagerTakesTheColours) {
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"Quillmoor title test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // Both results are kept and the window destroyed before anything is judged, so a skip or a
    // failed check leaves no window behind.
    auto coloured = set_caption_colours(window, Colour{0x17, 0x13, 0x1A, 0xFF}, Colour{0xF3, 0xE6, 0xD4, 0xFF});
    auto dark = set_dark_title_bar(window, true);
    ::DestroyWindow(window);
    // One failed call is enough to skip under Wine, and the message gives the error of the call
    // that failed, the caption colours first.
    if ((!coloured || !dark) && under_wine()) {
        GTEST_SKIP() << "Wine's Desktop Window Manager keeps no window attributes: "
                     << (coloured ? dark.error() : coloured.error());
    }
    EXPECT_TRUE(coloured) << coloured.error();
    EXPECT_TRUE(dark) << dark.error();
}

}  // namespace
}  // namespace quillmoor::windows
