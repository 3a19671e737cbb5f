/*
 * Checks the pure text helpers for paths, exit statuses and UTF-8 with fixed inputs, touching no
 * file system. The path functions take the style as an argument, so Windows and POSIX rules are
 * both tested on whichever system runs the tests. Rows in the tables carry their input into the
 * failure message, since one loop checks them all.
 */
#include "paths.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(PathIsInside, ComparesWholeComponents) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* root;
        bool inside;
    };
    const Case cases[] = {
        {PathStyle::Windows, "C:\\a\\b\\x.md", "C:\\a\\b", true},
        {PathStyle::Windows, "C:\\a\\bc\\x.md", "C:\\a\\b", false},  // sibling sharing a prefix
        {PathStyle::Windows, "C:\\a\\bc", "C:\\a\\b", false},
        {PathStyle::Windows, "c:\\A\\B\\x.md", "C:\\a\\b", true},    // Windows ignores case
        {PathStyle::Windows, "C:\\a\\b", "C:\\a\\b", false},         // the root itself is no file inside it
        {PathStyle::Windows, "C:\\x.md", "C:\\", true},
        {PathStyle::Posix, "/data/q/skills/a.md", "/data/q", true},
        {PathStyle::Posix, "/data/q-evil/a.md", "/data/q", false},
        {PathStyle::Posix, "/Data/q/a.md", "/data/q", false},        // POSIX keeps case
        {PathStyle::Posix, "/etc/passwd", "/", true},
        {PathStyle::Posix, "/data/q/a.md", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_inside(c.style, c.path, c.root), c.inside) << c.path << " in " << c.root;
    }
}

TEST(JoinPath, UsesTheStyleSeparatorOnce) {
    EXPECT_EQ(join_path(PathStyle::Windows, "C:\\app", install_layout(PathStyle::Windows).python),
              "C:\\app\\python\\python.exe");
    EXPECT_EQ(join_path(PathStyle::Windows, "C:\\", {"x"}), "C:\\x");
    EXPECT_EQ(join_path(PathStyle::Posix, "/opt/q/", install_layout(PathStyle::Posix).python), "/opt/q/python/bin/python3");
}

// The form changes with the top bit: 0x7fffffff still prints in decimal, while 0xC0000005 prints
// as eight hexadecimal digits.
TEST(ExitStatusText, DecimalHexadecimalAndSignal) {
    EXPECT_EQ(exit_status_text(ExitStatus::code(0)), "exit code: 0");
    EXPECT_EQ(exit_status_text(ExitStatus::code(1)), "exit code: 1");
    EXPECT_EQ(exit_status_text(ExitStatus::code(0x7fffffff)), "exit code: 2147483647");
    EXPECT_EQ(exit_status_text(ExitStatus::code(0xC0000005)), "exit code: 0xc0000005");
    EXPECT_EQ(exit_status_text(ExitStatus::signal(9)), "signal: 9");
}

TEST(Utf8, AcceptsWellFormedAndRejectsTheRest) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The second row mixes sequences of two, three and four bytes. The NUL row passes its length,
    // 3, because a string built from the bare literal would end at the NUL and test just "a".
    const Case cases[] = {
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa6", true},
        {"\xff", false},
        {"\xc3", false},                // cut short
        {"\xc0\xaf", false},            // overlong
        {"\xed\xa0\x80", false},        // surrogate
        {"\xf4\x90\x80\x80", false},    // past U+10FFFF
        {std::string("a\0b", 3), true},  // NUL is a character
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace quillmoor
