#include "bench_marks.hpp"

namespace quillmoor {

std::string bench_mark_line(std::string_view name, double ms, const nlohmann::json& data) {
    nlohmann::ordered_json line;
    line["name"] = std::string(name);
    // Tenths of a millisecond are all the clocks involved can tell apart.
    line["ms"] = static_cast<double>(static_cast<long long>(ms * 10.0 + 0.5)) / 10.0;
    line["data"] = data;
    // A text the page sent may not be valid UTF-8; replacing beats losing the mark to an exception.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BenchMarks::BenchMarks(const std::string& path, std::function<double()> elapsed_ms)
    : elapsed_ms_(std::move(elapsed_ms)) {
    if (!path.empty()) file_.reset(std::fopen(path.c_str(), "a"));
}

void BenchMarks::mark(std::string_view name, const nlohmann::json& data) {
    if (!file_) return;
    const double ms = elapsed_ms_();
    const std::string line = bench_mark_line(name, ms, data) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_.get());
    // The benchmark reads the file while the program runs.
    std::fflush(file_.get());
}

CommandSpec bench_mark_command(BenchMarks& marks) {
    return {k_bench_mark_command, {{"name", ArgType::String}}, [&marks](const nlohmann::json& args) {
                const auto data = args.find("data");
                marks.mark(args["name"].get<std::string>(), data == args.end() ? nlohmann::json() : *data);
                return CommandResult::ok();
            }};
}

}  // namespace quillmoor
