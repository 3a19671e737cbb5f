/*
 * Checks that marks reach a file as one JSON object per line, whether made directly or through the
 * page's command, that a later recorder appends, that an empty path turns recording off, and that
 * broken UTF-8 still gives a line that parses. The recorder is handed its clock as a function, so
 * the tests decide what time each mark carries. The file tests share a fixture that removes the
 * file before and after each test.
 */
#include "bench_marks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

// A line that is not valid JSON, even an empty one, makes parse() throw and so fails the test; a
// missing file gives an empty list.
std::vector<nlohmann::json> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

struct MarksFile : ::testing::Test {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("quillmoor-marks-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
    // Recorders append, so lines left by an interrupted run would upset the count of lines.
    void SetUp() override { std::filesystem::remove(path); }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(MarksFile, AppendsOneLinePerMarkWithTheClockAtThatMoment) {
    double now = 12.34;
    {
        // The clock reads `now` by reference, so each assignment below moves the time for the next
        // mark.
        BenchMarks marks(path.string(), [&now] { return now; });
        ASSERT_TRUE(marks.recording());
        marks.mark("service-launched", "started");
        now = 250.06;
        // The page's command: its data travels as sent, an absent one as null.
        const CommandSpec command = bench_mark_command(marks);
        EXPECT_TRUE(command.run({{"name", "roster-listed"}, {"data", {{"agents", 3}}}}).is_ok());
        now = 301;
        EXPECT_TRUE(command.run({{"name", "chat-painted"}}).is_ok());
    }
    // A second run appends to what the first left.
    BenchMarks(path.string(), [] { return 5.0; }).mark("main-entered");

    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 4u);
    // Times are rounded to one decimal: 12.34 becomes 12.3 and, below, 250.06 becomes 250.1.
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"name":"service-launched","ms":12.3,"data":"started"})"));
    EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"name":"roster-listed","ms":250.1,"data":{"agents":3}})"));
    EXPECT_EQ(lines[2], nlohmann::json::parse(R"({"name":"chat-painted","ms":301,"data":null})"));
    EXPECT_EQ(lines[3]["name"], "main-entered");
}

TEST_F(MarksFile, WithoutAFileNothingIsRecordedOrCreated) {
    BenchMarks marks("", [] { return 1.0; });
    EXPECT_FALSE(marks.recording());
    marks.mark("window-shown");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(BenchMarkLine, APageTextThatIsNotUtf8StillMakesAValidLine) {
    // Two kinds of broken text: 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte character
    // that is cut short. Only the readable part of the name is checked, which leaves the
    // replacement open.
    const auto line = bench_mark_line("bad\xff name", 1, std::string("\xc3"));
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["ms"], 1);
    EXPECT_NE(parsed["name"].get<std::string>().find("bad"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor
