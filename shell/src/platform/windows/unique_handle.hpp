#pragma once
// One move-only owner for every Windows handle the shell keeps: kernel handles, sockets, icons,
// bitmaps, COM interfaces. Each kind says what "none" is and how it is released.

#include <winsock2.h>
#include <windows.h>

#include <utility>

namespace quillmoor::windows {

template <class Traits>
class Unique {
public:
    using Handle = typename Traits::Handle;

    Unique() = default;
    explicit Unique(Handle handle) : handle_(handle) {}
    ~Unique() { reset(); }
    Unique(Unique&& other) noexcept : handle_(std::exchange(other.handle_, Traits::none())) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, Traits::none());
        }
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    [[nodiscard]] Handle get() const { return handle_; }
    [[nodiscard]] bool valid() const { return Traits::valid(handle_); }
    explicit operator bool() const { return valid(); }
    // Gives the handle up without releasing it.
    [[nodiscard]] Handle release() { return std::exchange(handle_, Traits::none()); }
    void reset(Handle handle = Traits::none()) {
        if (Traits::valid(handle_)) Traits::close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Traits::none();
};

// Kernel objects: processes, threads, pipes, files, jobs, mutexes. Some calls answer NULL for none,
// others INVALID_HANDLE_VALUE; both count as none.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle none() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(Handle h) { ::CloseHandle(h); }
};
using UniqueHandle = Unique<KernelHandleTraits>;

struct SocketTraits {
    using Handle = SOCKET;
    static Handle none() { return INVALID_SOCKET; }
    static bool valid(Handle s) { return s != INVALID_SOCKET; }
    static void close(Handle s) { ::closesocket(s); }
};
using UniqueSocket = Unique<SocketTraits>;

struct IconTraits {
    using Handle = HICON;
    static Handle none() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DestroyIcon(h); }
};
using UniqueIcon = Unique<IconTraits>;

struct BitmapTraits {
    using Handle = HBITMAP;
    static Handle none() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DeleteObject(h); }
};
using UniqueBitmap = Unique<BitmapTraits>;

struct WindowTraits {
    using Handle = HWND;
    static Handle none() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::DestroyWindow(h); }
};
// A window this code created; destroyed on the thread that created it.
using UniqueWindow = Unique<WindowTraits>;

// A COM interface pointer, released once.
template <class Interface>
struct ComTraits {
    using Handle = Interface*;
    static Handle none() { return nullptr; }
    static bool valid(Handle p) { return p != nullptr; }
    static void close(Handle p) { p->Release(); }
};
template <class Interface>
using ComPtr = Unique<ComTraits<Interface>>;

}  // namespace quillmoor::windows
