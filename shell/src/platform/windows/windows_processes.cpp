// Launching, watching and stopping processes on Windows.
//
// A launch inherits exactly the handles it is meant to (its standard handles, through a
// PROC_THREAD_ATTRIBUTE_HANDLE_LIST): a pipe end leaked into another launch would keep the pipe
// open after the service has ended, and its relay would never see the end.
#include "windows_platform.hpp"

#include "command_line.hpp"
#include "unique_handle.hpp"
#include "wide_text.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::windows {

namespace {

struct EnvironmentStringsTraits {
    using Handle = wchar_t*;
    static Handle none() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::FreeEnvironmentStringsW(h); }
};

// The name part of an environment entry "NAME=value". Entries such as "=C:=C:\work" (the current
// folder of each drive) have a name that begins with "=".
std::wstring_view entry_name(std::wstring_view entry) {
    const std::size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals);
}

// Environment names are compared without regard to case, as the system does.
int compare_names(std::wstring_view a, std::wstring_view b) {
    const int order = ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                             static_cast<int>(b.size()), TRUE);
    return order - CSTR_EQUAL;
}

// The shell's environment with the launch's changes applied in order, as the sorted block of
// NUL-terminated entries CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
Result<std::wstring> environment_block(const std::vector<EnvChange>& changes) {
    std::vector<std::wstring> entries;
    {
        Unique<EnvironmentStringsTraits> strings(::GetEnvironmentStringsW());
        if (!strings) return Error{last_error_text()};
        for (const wchar_t* entry = strings.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
    }
    for (const auto& change : changes) {
        auto name = to_wide(change.name, "the environment variable name " + change.name);
        if (!name) return Error{name.error()};
        if (name->empty() || name->find(L'=') != std::wstring::npos) {
            return Error{"not an environment variable name: " + change.name};
        }
        std::erase_if(entries, [&](const std::wstring& e) { return compare_names(entry_name(e), name.value()) == 0; });
        if (change.value) {
            auto value = to_wide(*change.value, "the value of " + change.name);
            if (!value) return Error{value.error()};
            entries.push_back(name.value() + L"=" + value.value());
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return compare_names(entry_name(a), entry_name(b)) < 0;
    });
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    // An empty block still ends with two NULs.
    if (entries.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// An inheritable copy of one of the shell's standard handles, or none when the shell has none
// (a program without a console).
UniqueHandle inheritable_standard_handle(DWORD which) {
    const HANDLE own = ::GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return UniqueHandle(copy);
}

// The attribute list of a launch that inherits only the listed handles.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    ~InheritedHandles() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    Status prepare() {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return Error{last_error_text()};
        list_ = list;
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return Error{last_error_text()};
        }
        return done();
    }
    [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;  // read by the system at the launch, so kept here
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

class PipeStream final : public ByteStream {
public:
    explicit PipeStream(UniqueHandle handle) : handle_(std::move(handle)) {}
    Result<std::size_t> read(std::span<char> buffer) override {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 20));
        if (::ReadFile(handle_.get(), buffer.data(), want, &got, nullptr)) return std::size_t{got};
        const DWORD error = ::GetLastError();
        // The writing side has closed its end: the stream has ended.
        if (error == ERROR_BROKEN_PIPE) return std::size_t{0};
        return Error{error_text(error)};
    }

private:
    UniqueHandle handle_;
};

ExitStatus exit_status_of(HANDLE process, std::string& why) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) why = last_error_text();
    return ExitStatus::code(code);
}

}  // namespace

// The job of one launch with `die_with_shell`: kills everything in it when its last handle closes.
class WindowsProcesses::Job {
public:
    static Result<std::shared_ptr<Job>> make() {
        UniqueHandle handle(::CreateJobObjectW(nullptr, nullptr));
        if (!handle) return Error{last_error_text()};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(handle.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            return Error{last_error_text()};
        }
        return std::make_shared<Job>(std::move(handle));
    }
    explicit Job(UniqueHandle handle) : handle_(std::move(handle)) {}

    [[nodiscard]] HANDLE get() const { return handle_.get(); }

    [[nodiscard]] Result<std::vector<std::uint32_t>> members() const {
        // Room for many more processes than a service tree has; the system says when it was not enough.
        std::vector<char> storage(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 1024 * sizeof(ULONG_PTR));
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(storage.data());
        if (!::QueryInformationJobObject(handle_.get(), JobObjectBasicProcessIdList, list,
                                         static_cast<DWORD>(storage.size()), nullptr)) {
            return Error{last_error_text()};
        }
        std::vector<std::uint32_t> ids;
        for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
            ids.push_back(static_cast<std::uint32_t>(list->ProcessIdList[i]));
        }
        return ids;
    }

    [[nodiscard]] bool empty() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (!::QueryInformationJobObject(handle_.get(), JobObjectBasicAccountingInformation, &info, sizeof info,
                                         nullptr)) {
            return false;
        }
        return info.ActiveProcesses == 0;
    }

private:
    UniqueHandle handle_;
};

namespace {

class WindowsProcess final : public Process {
public:
    WindowsProcess(UniqueHandle process, DWORD id, UniqueHandle error_pipe,
                   std::shared_ptr<WindowsProcesses::Job> job)
        : process_(std::move(process)), id_(id), error_pipe_(std::move(error_pipe)), job_(std::move(job)) {}

    // Closing the handle lets the system forget the process once it ends; a running process keeps
    // running. Its job, if any, is held by WindowsProcesses.

    [[nodiscard]] std::uint32_t id() const override { return id_; }
    [[nodiscard]] bool waited() const { return waited_; }
    [[nodiscard]] const std::shared_ptr<WindowsProcesses::Job>& job() const { return job_; }

    std::unique_ptr<ByteStream> take_error_pipe() override {
        if (!error_pipe_) return nullptr;
        return std::make_unique<PipeStream>(std::move(error_pipe_));
    }

    Result<std::optional<ExitStatus>> has_ended() override {
        const DWORD state = ::WaitForSingleObject(process_.get(), 0);
        if (state == WAIT_TIMEOUT) return std::optional<ExitStatus>();
        if (state != WAIT_OBJECT_0) return Error{last_error_text()};
        std::string why;
        const ExitStatus status = exit_status_of(process_.get(), why);
        if (!why.empty()) return Error{why};
        return std::optional<ExitStatus>(status);
    }

    Status terminate(std::uint32_t exit_code) override {
        if (!::TerminateProcess(process_.get(), exit_code)) return Error{last_error_text()};
        return done();
    }

    Result<ExitStatus> wait() override {
        if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) return Error{last_error_text()};
        std::string why;
        const ExitStatus status = exit_status_of(process_.get(), why);
        if (!why.empty()) return Error{why};
        waited_ = true;
        return status;
    }

private:
    UniqueHandle process_;
    DWORD id_;
    UniqueHandle error_pipe_;
    std::shared_ptr<WindowsProcesses::Job> job_;
    bool waited_ = false;
};

// taskkill from the system folder, never one that happens to sit in the current folder.
Result<std::wstring> system_program(const wchar_t* name) {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT len = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (len == 0) return Error{last_error_text()};
        if (len < folder.size()) {
            folder.resize(len);
            break;
        }
        folder.resize(len);
    }
    return folder + L"\\" + name;
}

}  // namespace

WindowsProcesses::WindowsProcesses() = default;
WindowsProcesses::~WindowsProcesses() = default;

Result<std::unique_ptr<Process>> WindowsProcesses::spawn(const LaunchOptions& options) {
    auto program = to_wide(options.program, "the program name");
    if (!program) return Error{program.error()};
    std::vector<std::wstring> args;
    for (const auto& arg : options.args) {
        auto wide = to_wide(arg, "an argument");
        if (!wide) return Error{wide.error()};
        args.push_back(std::move(wide).value());
    }
    auto line = command_line(program.value(), args);
    if (!line) return Error{line.error()};
    std::optional<std::wstring> environment;
    if (!options.env_changes.empty()) {
        auto block = environment_block(options.env_changes);
        if (!block) return Error{block.error()};
        environment = std::move(block).value();
    }

    // Standard input and output stay the shell's own; standard error is the shell's or the pipe.
    UniqueHandle input = inheritable_standard_handle(STD_INPUT_HANDLE);
    UniqueHandle output = inheritable_standard_handle(STD_OUTPUT_HANDLE);
    UniqueHandle error;
    UniqueHandle read_end;
    if (options.capture_stderr) {
        HANDLE r = nullptr;
        HANDLE w = nullptr;
        if (!::CreatePipe(&r, &w, nullptr, 0)) return Error{last_error_text()};
        read_end.reset(r);
        error.reset(w);
        if (!::SetHandleInformation(error.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            return Error{last_error_text()};
        }
    } else {
        error = inheritable_standard_handle(STD_ERROR_HANDLE);
    }
    std::vector<HANDLE> inherited;
    for (const HANDLE h : {input.get(), output.get(), error.get()}) {
        if (h != nullptr) inherited.push_back(h);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();
    InheritedHandles handle_list(inherited);
    if (!inherited.empty()) {
        if (auto prepared = handle_list.prepare(); !prepared) return Error{prepared.error()};
        startup.lpAttributeList = handle_list.list();
    }

    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (options.no_console) flags |= CREATE_NO_WINDOW;
    // Suspended until it is in its job, so nothing it starts can escape the job.
    if (options.die_with_shell) flags |= CREATE_SUSPENDED;

    std::shared_ptr<Job> job;
    if (options.die_with_shell) {
        auto made = Job::make();
        if (!made) return Error{"cannot create the job of " + options.program + ": " + made.error()};
        job = std::move(made).value();
    }

    std::wstring mutable_line = line.value();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, !inherited.empty(), flags,
                          environment ? environment->data() : nullptr, nullptr, &startup.StartupInfo, &info)) {
        return Error{last_error_text()};
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (job) {
        if (!::AssignProcessToJobObject(job->get(), process.get())) {
            // Outside its job it could outlive the shell: no launch at all is better.
            const std::string why = last_error_text();
            ::TerminateProcess(process.get(), 1);
            ::WaitForSingleObject(process.get(), INFINITE);
            return Error{"cannot put " + options.program + " into its job: " + why};
        }
        ::ResumeThread(thread.get());
        std::lock_guard lock(jobs_mutex_);
        // Jobs whose processes have all ended have nothing left to kill.
        std::erase_if(jobs_, [](const std::shared_ptr<Job>& j) { return j->empty(); });
        jobs_.push_back(job);
    }
    return std::unique_ptr<Process>(
        std::make_unique<WindowsProcess>(std::move(process), info.dwProcessId, std::move(read_end), std::move(job)));
}

std::string WindowsProcesses::tree_stop_command(const Process& process) const {
    return "taskkill /F /T /PID " + std::to_string(process.id());
}

Result<ExitStatus> WindowsProcesses::stop_tree(Process& process) {
    const auto* own = dynamic_cast<const WindowsProcess*>(&process);
    if (own == nullptr) return Error{"process " + std::to_string(process.id()) + " was not started here"};
    // The handle this shell holds keeps the id reserved, but once waited for the process counts as
    // gone, as on every platform.
    if (own->waited()) {
        return Error{"not stopping process " + std::to_string(process.id()) + ": it has been waited for already"};
    }
    auto status = [&]() -> Result<ExitStatus> {
        auto taskkill = system_program(L"taskkill.exe");
        if (!taskkill) return Error{taskkill.error()};
        LaunchOptions options;
        options.program = from_wide(taskkill.value());
        options.args = {"/F", "/T", "/PID", std::to_string(process.id())};
        options.no_console = true;
        auto launched = spawn(options);
        if (!launched) return Error{launched.error()};
        return launched.value()->wait();
    }();
    if (own->job()) ::TerminateJobObject(own->job()->get(), 1);
    return status;
}

Result<std::vector<std::uint32_t>> WindowsProcesses::job_members(const Process& process) const {
    const auto* own = dynamic_cast<const WindowsProcess*>(&process);
    if (own == nullptr || !own->job()) return Error{"process " + std::to_string(process.id()) + " has no job"};
    return own->job()->members();
}

}  // namespace quillmoor::windows
