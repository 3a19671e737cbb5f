#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// The script the shell runs in the main frame of the application's pages before any page script:
// it defines window.__QUILLMOOR__ over the message handler named `handler`. In a benchmark run
// (`bench_marks`) the object also has `benchMark(name, data)`, which sends the `bench_mark` command.
std::string bridge_script(std::string_view handler, std::string_view page_key, const std::vector<std::string>& origins,
                          bool bench_marks = false);

}  // namespace quillmoor
