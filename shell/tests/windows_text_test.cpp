// Texts between the shell and Windows: UTF-8 and UTF-16, and the one command line a launch takes.
#include "command_line.hpp"
#include "text.hpp"
#include "wide_text.hpp"

#include <gtest/gtest.h>

namespace quillmoor::windows {
namespace {

TEST(WideText, RoundTripsUnicodeAndLoneSurrogates) {
    const std::string texts[] = {"", "plain", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\xa6\x8a fox"};
    for (const auto& text : texts) {
        auto wide = to_wide(text, "text");
        // Stops the test here on failure, so value() below is reached only with a result.
        ASSERT_TRUE(wide) << wide.error();
        EXPECT_EQ(from_wide(wide.value()), text);
    }
    // Above U+FFFF one character takes two units: 0x1F98A - 0x10000 = 0xF98A, whose high ten bits
    // 0x3E give D83E and low ten 0x18A give DD8A.
    EXPECT_EQ(to_wide("\xf0\x9f\xa6\x8a", "text").value(), std::wstring(L"\xd83e\xdd8a"));

    // A name Windows allows but Unicode does not: it survives the trip, and is not UTF-8.
    const std::wstring lone(L"a\xd800z");
    // to_wide must accept these bytes although is_valid_utf8 rejects them, so the two checks
    // cannot be merged.
    const std::string carried = from_wide(lone);
    EXPECT_FALSE(is_valid_utf8(carried));
    EXPECT_EQ(to_wide(carried, "text").value(), lone);
}

TEST(WideText, RefusesWhatNamesNothing) {
    EXPECT_EQ(to_wide("bad \xff", "the path").error(), "the path is not valid UTF-8");
    // C0 AF would spell "/" (U+002F) in two bytes where one is enough.
    EXPECT_EQ(to_wide("\xc0\xaf", "the path").error(), "the path is not valid UTF-8") << "overlong";
    EXPECT_EQ(to_wide("\xe6\x97", "the path").error(), "the path is not valid UTF-8") << "cut short";
    // The explicit length keeps the NUL; a bare literal would end at "a".
    EXPECT_EQ(to_wide(std::string("a\0b", 3), "the path").error(), "the path contains a NUL character");
}

TEST(CommandLine, QuotesSoTheProgramReadsBackEachArgument) {
    struct Case {
        std::wstring arg;
        std::wstring quoted;
    };
    const Case cases[] = {
        {L"-m", L"-m"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"C:\\Program Files\\x\\", L"\"C:\\Program Files\\x\\\\\""},
        {L"C:\\plain\\", L"C:\\plain\\"},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"tab\there", L"\"tab\there\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_argument(c.arg), c.quoted);
    EXPECT_EQ(command_line(L"C:\\Program Files\\Python\\python.exe", {L"-m", L"tolved"}).value(),
              L"\"C:\\Program Files\\Python\\python.exe\" -m tolved");
    // Windows parses the program name without backslash escapes, so a quote inside it cannot be
    // expressed.
    EXPECT_FALSE(command_line(L"say\"what", {}));
}

}  // namespace
}  // namespace quillmoor::windows
