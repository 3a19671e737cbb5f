#include "window/windows.single_instance.hpp"

#include "unique_handle.hpp"
#include "wide_text.hpp"
#include "windows_platform.hpp"

#include <nlohmann/json.hpp>

namespace quillmoor {

using windows::UniqueHandle;
using windows::UniqueWindow;

struct SingleInstance::ExitLock::Held {
    explicit Held(UniqueHandle owned) : mutex(std::move(owned)) {}
    ~Held() { ::ReleaseMutex(mutex.get()); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    UniqueHandle mutex;  // owned by the thread that acquired the instance
};

struct SingleInstance::Listener::State {
    UniqueHandle mutex;  // owned for as long as the instance runs
    UniqueWindow window;  // takes the hand-overs; none once retired
    int taken = 0;
    std::function<void()> on_hand_over;
};

namespace {

// Marks our hand-overs among the WM_COPYDATA messages a window may be sent.
constexpr ULONG_PTR kHandOverTag = 0x514D4948;
// The running instance's answer: it took the hand-over.
constexpr LRESULT kTaken = 0x6F6B;
// Posted to itself once a hand-over has been answered, to run the program's work for it.
constexpr UINT kHandedOver = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"QuillmoorSingleInstance";

LRESULT CALLBACK listener_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* state = reinterpret_cast<SingleInstance::Listener::State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state != nullptr && message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // The start's arguments and working folder are not used: the running instance only comes
        // to the front.
        if (data == nullptr || data->dwData != kHandOverTag) return FALSE;
        ++state->taken;
        ::PostMessageW(window, kHandedOver, 0, 0);
        return kTaken;
    }
    if (state != nullptr && message == kHandedOver) {
        if (state->on_hand_over) state->on_hand_over();
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

Status register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = listener_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return Error{"cannot register the instance window: " + windows::last_error_text()};
    }
    return done();
}

enum class Answer { Taken, Ending };

// Sends the message to the running instance's window and waits for it to say it took it. A window
// that went away meanwhile belongs to an instance on its way out.
Result<Answer> hand_over(HWND running, const std::string& message) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(running, &process);
    // Only the program the user just started may bring a window to the front; it lends that right
    // to the running instance.
    if (process != 0) ::AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{kHandOverTag, static_cast<DWORD>(message.size()), const_cast<char*>(message.data())};
    DWORD_PTR answer = 0;
    const auto limit = static_cast<UINT>(std::chrono::milliseconds(SingleInstance::kHandOverTimeout).count());
    if (::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, limit,
                              &answer) == 0) {
        if (!::IsWindow(running)) return Answer::Ending;
        return Error{"the running instance did not answer within " +
                     std::to_string(SingleInstance::kHandOverTimeout.count()) + " seconds"};
    }
    return answer == static_cast<DWORD_PTR>(kTaken) ? Answer::Taken : Answer::Ending;
}

}  // namespace

SingleInstance::ExitLock::ExitLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
SingleInstance::ExitLock::~ExitLock() = default;

SingleInstance::Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {
    ::SetWindowLongPtrW(state_->window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
}

SingleInstance::Listener::~Listener() { (void)retire(); }

void on_hand_over(SingleInstance::Listener& listener, std::function<void()> work) {
    listener.state().on_hand_over = std::move(work);
}

int SingleInstance::Listener::accept_pending() {
    const int before = state_->taken;
    MSG message;
    // Taking the window's messages also delivers the hand-overs sent to it.
    while (state_->window && ::PeekMessageW(&message, state_->window.get(), 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&message);
    }
    return state_->taken - before;
}

std::unique_ptr<SingleInstance::ExitLock> SingleInstance::Listener::retire() {
    if (!state_->window) return nullptr;
    // Starts on their way find no window, or see their message fail, and wait for the lock.
    state_->window.reset();
    return std::make_unique<ExitLock>(std::make_unique<ExitLock::Held>(std::move(state_->mutex)));
}

Result<std::unique_ptr<SingleInstance::Listener>> SingleInstance::acquire(const std::string& address,
                                                                          const std::vector<std::string>& args,
                                                                          const std::string& working_folder) {
    auto name = windows::to_wide(address, "the instance name");
    if (!name) return Error{name.error()};
    if (name->empty() || name->find(L'\\') != std::wstring::npos) {
        return Error{"not a usable instance name: " + address};
    }
    if (auto registered = register_window_class(); !registered) return Error{registered.error()};
    const std::string message =
        nlohmann::json{{"args", args}, {"cwd", working_folder}}.dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace);
    // Local\: one instance per user session.
    const std::wstring mutex_name = L"Local\\" + name.value() + L".instance";
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
    if (!mutex) return Error{"cannot create the instance mutex: " + windows::last_error_text()};

    // Each round hands over to the running instance, makes this start the instance, or waits a
    // moment for an instance that holds the lock without a window (one starting or ending).
    for (;;) {
        if (const HWND running = ::FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, name->c_str())) {
            auto answer = hand_over(running, message);
            if (!answer) return Error{answer.error()};
            if (answer.value() == Answer::Taken) return std::unique_ptr<Listener>{};
        }
        const DWORD waited = ::WaitForSingleObject(mutex.get(), 50);
        if (waited == WAIT_TIMEOUT) continue;
        if (waited == WAIT_FAILED) return Error{"cannot take the instance mutex: " + windows::last_error_text()};
        // Ours now; also when abandoned by an instance that ended without letting it go.
        auto state = std::make_unique<Listener::State>();
        state->mutex = std::move(mutex);
        state->window.reset(::CreateWindowExW(0, kWindowClass, name->c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                              ::GetModuleHandleW(nullptr), nullptr));
        if (!state->window) {
            const std::string why = windows::last_error_text();
            ::ReleaseMutex(state->mutex.get());
            return Error{"cannot create the instance window: " + why};
        }
        return std::make_unique<Listener>(std::move(state));
    }
}

}  // namespace quillmoor
