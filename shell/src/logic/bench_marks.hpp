#pragma once
// Benchmark marks. In a benchmark run (QUILLMOOR_BENCH_MARKS names a file) the shell appends one
// JSON line per mark to that file: {"name": …, "ms": <milliseconds since the process started>,
// "data": …}. Its own start-up steps are marked, and so is every mark the page sends through the
// `bench_mark` command, which exists only in such a run. Outside one, nothing is recorded.

#include "command_table.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quillmoor {

inline constexpr const char* k_bench_mark_command = "bench_mark";
inline constexpr const char* k_bench_marks_variable = "QUILLMOOR_BENCH_MARKS";

// One line of the marks file, without its line end.
[[nodiscard]] std::string bench_mark_line(std::string_view name, double ms, const nlohmann::json& data);

class BenchMarks {
public:
    // `elapsed_ms` answers the milliseconds since the process started, on a monotonic clock.
    // An empty `path` records nothing.
    BenchMarks(const std::string& path, std::function<double()> elapsed_ms);

    [[nodiscard]] bool recording() const { return file_ != nullptr; }
    // Timestamps the mark now and appends it; safe from any thread. Does nothing when not recording.
    void mark(std::string_view name, const nlohmann::json& data = nullptr);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::function<double()> elapsed_ms_;
    std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
};

// The page's `bench_mark {name, data?}`: recorded with the time it reached the shell.
[[nodiscard]] CommandSpec bench_mark_command(BenchMarks& marks);

}  // namespace quillmoor
