#pragma once
// The application's fixed configuration, compiled into the program.

#include <cstdint>
#include <string_view>

namespace quillmoor::app_config {

inline constexpr std::string_view kProductName = "Quillmoor";
inline constexpr std::string_view kVersion = "0.4.32";
inline constexpr std::string_view kIdentifier = "com.ondrel.tolve.next";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Quillmoor";
inline constexpr std::string_view kMainWindowStartPage = "/home/";
inline constexpr int kMainWindowWidth = 1100;
inline constexpr int kMainWindowHeight = 750;
inline constexpr int kMainWindowMinWidth = 800;
inline constexpr int kMainWindowMinHeight = 500;

struct Rgba {
    std::uint8_t r, g, b, a;
};
inline constexpr Rgba kMainWindowBackground{0x17, 0x13, 0x1A, 0xFF};
// Title bar colours where the window system lets the shell set them.
inline constexpr Rgba kCaptionColour{0x17, 0x13, 0x1A, 0xFF};
inline constexpr Rgba kCaptionTextColour{0xF3, 0xE6, 0xD4, 0xFF};

// Development builds load the interface from this local development server instead.
inline constexpr std::uint16_t kDevServerPort = 1420;

// The background service's port on 127.0.0.1.
inline constexpr std::uint16_t kServicePort = 9410;

// Attached to every page the shell serves. The page may reach its own origin and the service on
// 127.0.0.1:9410 and nothing else; `ipc:` and `http://ipc.localhost` are the command transport's.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: http://127.0.0.1:9410; font-src 'self' data:; "
    "connect-src 'self' http://127.0.0.1:9410 ws://127.0.0.1:9410 ipc: http://ipc.localhost; "
    "media-src 'self' blob: http://127.0.0.1:9410; object-src 'none'; base-uri 'self'; "
    "frame-ancestors 'none'";

}  // namespace quillmoor::app_config
