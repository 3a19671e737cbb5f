/*
 * Checks how the data folder is derived from environment variables and how the token file inside
 * it is read, on simulated environments and files. Two tables drive most of the work: each row
 * fills a fresh simulated world, calls resolve_data_folder or read_token_file once, and compares
 * the result. The second call depends on the first, so the token tests set just enough variables
 * to make the folder resolve to the path where the file is placed. Two further tests cover what a
 * row can't express: an environment that gives no folder, and a second read after the file has
 * appeared.
 */
#include "locations.hpp"
#include "sim_platform.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace quillmoor {
namespace {

// One environment and the folder it must give. A variable left out of vars is unset, while one
// mapped to "" is set but empty, and the table tests both. A data_folder of nullopt means that no
// folder can be derived.
struct FolderCase {
    const char* name;
    PathStyle style;
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<std::string> data_folder;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in failures,
    // where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class DataFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, FollowsTheEnvironmentInOrder) {
    const FolderCase& c = GetParam();
    sim::SimEnvironment env(c.style);
    env.vars = c.vars;
    EXPECT_EQ(resolve_data_folder(env, c.style), c.data_folder);
}

// In UTF-8 the byte e9 opens a three-byte sequence, and here the string ends right after it. The
// row that uses this value also sets USERPROFILE, so getting the same bytes back shows that the
// tilde was left alone although a home was known.
const std::string kInvalidUtf8 = "~\\caf\xe9";

// The rows pin the order of sources. An empty variable counts as unset. An override is used whole,
// so E:\tolve gets no suffix, while LOCALAPPDATA gains \Quillmoor and a home folder gains
// \AppData\Local\Quillmoor. HOMEDRIVE and HOMEPATH count as a pair: D: with \ana gives D:\ana and
// beats HOME, but D: alone is passed over. A tilde is expanded when it stands alone or before a
// separator, so ~ana\x stays, and ~/q with the home /home/ana/ gives a single slash.
INSTANTIATE_TEST_SUITE_P(
    Table, DataFolder,
    ::testing::Values(
        FolderCase{"TildeWithBackslash", PathStyle::Windows,
                   {{"QUILLMOOR_DATA_DIR", "~\\work\\agents"}, {"USERPROFILE", "C:\\Users\\ana"}},
                   "C:\\Users\\ana\\work\\agents"},
        FolderCase{"TildeWithSlash", PathStyle::Windows,
                   {{"QUILLMOOR_DATA_DIR", "~/agents"}, {"USERPROFILE", "C:\\Users\\ana"}}, "C:\\Users\\ana\\agents"},
        FolderCase{"BareTildeIsHome", PathStyle::Windows, {{"QUILLMOOR_DATA_DIR", "~"}, {"USERPROFILE", "C:\\Users\\ana"}},
                   "C:\\Users\\ana"},
        FolderCase{"TildeWithoutHomeStaysAsIs", PathStyle::Windows, {{"QUILLMOOR_DATA_DIR", "~\\agents"}}, "~\\agents"},
        FolderCase{"TildeInsideANameIsNotExpanded", PathStyle::Windows,
                   {{"QUILLMOOR_DATA_DIR", "~ana\\x"}, {"USERPROFILE", "C:\\Users\\ana"}}, "~ana\\x"},
        FolderCase{"NotUnicodeStaysAsIs", PathStyle::Windows,
                   {{"QUILLMOOR_DATA_DIR", kInvalidUtf8}, {"USERPROFILE", "C:\\Users\\ana"}}, kInvalidUtf8},
        FolderCase{"EmptyOverrideFallsThrough", PathStyle::Windows,
                   {{"QUILLMOOR_DATA_DIR", ""}, {"TOLVE_DATA_DIR", "E:\\tolve"}, {"LOCALAPPDATA", "C:\\L"}}, "E:\\tolve"},
        FolderCase{"LocalAppData", PathStyle::Windows,
                   {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}, {"USERPROFILE", "C:\\Users\\bo"}},
                   "C:\\Users\\ana\\AppData\\Local\\Quillmoor"},
        FolderCase{"EmptyLocalAppDataFallsToHome", PathStyle::Windows,
                   {{"LOCALAPPDATA", ""}, {"USERPROFILE", "C:\\Users\\ana"}}, "C:\\Users\\ana\\AppData\\Local\\Quillmoor"},
        FolderCase{"HomeDriveAndPathJoinedDirectly", PathStyle::Windows,
                   {{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\ana"}}, "D:\\Users\\ana\\AppData\\Local\\Quillmoor"},
        FolderCase{"EmptyProfileUsesDriveAndPath", PathStyle::Windows,
                   {{"USERPROFILE", ""}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\ana"}, {"HOME", "/h"}},
                   "D:\\ana\\AppData\\Local\\Quillmoor"},
        FolderCase{"DriveWithoutPathUsesHome", PathStyle::Windows, {{"HOMEDRIVE", "D:"}, {"HOME", "C:\\h"}},
                   "C:\\h\\AppData\\Local\\Quillmoor"},
        FolderCase{"NothingGivesNone", PathStyle::Windows, {}, std::nullopt},
        FolderCase{"EmptyHomeGivesNone", PathStyle::Windows, {{"HOME", ""}}, std::nullopt},
        FolderCase{"PosixHomeOnly", PathStyle::Posix, {{"HOME", "/home/ana"}}, "/home/ana/AppData/Local/Quillmoor"},
        FolderCase{"PosixTilde", PathStyle::Posix, {{"TOLVE_DATA_DIR", "~/q"}, {"HOME", "/home/ana/"}},
                   "/home/ana/q"}),
    [](const auto& row) { return std::string(row.param.name); });

// The flag ok decides how expected is compared: a token must match in full, a failure text just
// has to begin with it.
struct TokenCase {
    const char* name;
    std::optional<std::string> file;  // none: no token file
    std::string expected;             // the token, or the failure text's beginning
    bool ok;
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

// The parameterized rows run as the suite Table/TokenFile, so the plain TESTs further down can use
// the name TokenFile without clashing with this fixture.
class TokenFile : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenFile, ReadsOrFailsWithTheShownText) {
    const TokenCase& c = GetParam();
    sim::World world(PathStyle::Windows);
    world.env.vars = {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}};
    const std::string path = "C:\\Users\\ana\\AppData\\Local\\Quillmoor\\auth\\tolved_token.json";
    // Without a file the world stays empty at that path, which is how the Missing row gets its
    // error from the simulated file system.
    if (c.file) world.files.add_file(path, *c.file);
    auto token = read_token_file(world.env, PathStyle::Windows, world.files);
    // This has to be an ASSERT: the branches below take the value or the error according to c.ok,
    // which fits the result only if both agree.
    ASSERT_EQ(token.ok(), c.ok) << (token ? token.value() : token.error());
    if (c.ok) {
        EXPECT_EQ(token.value(), c.expected);
    } else {
        // The JSON library adds the position and details after parse_error, so the comparison
        // stops at the length of the expected text. The full error is printed on a mismatch.
        EXPECT_EQ(token.error().substr(0, c.expected.size()), c.expected) << token.error();
    }
}

// In NotTrimmed the raw string holds the JSON escape \t, which the parser turns into the tab of
// the expected value. TooLarge is 65536 spaces plus 14 bytes of JSON, 65550 in all; leading spaces
// are legal JSON, so the size alone can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenFile,
    ::testing::Values(
        TokenCase{"OneLetterWithOtherMembers", R"({"token": "x", "created": 12, "pid": 4})", "x", true},
        TokenCase{"NotTrimmed", R"({"token": " a b\t"})", " a b\t", true},
        TokenCase{"Missing", std::nullopt,
                  "read C:\\Users\\ana\\AppData\\Local\\Quillmoor\\auth\\tolved_token.json: "
                  "The system cannot find the file specified. (os error 2)",
                  false},
        // A valid document padded past the cap: the shell never reads more than it needs.
        TokenCase{"TooLarge", std::string(64 * 1024, ' ') + R"({"token": "x"})",
                  "read C:\\Users\\ana\\AppData\\Local\\Quillmoor\\auth\\tolved_token.json: larger than 65536 bytes",
                  false},
        TokenCase{"NotJson", "{token: x", "parse token file: [json.exception.parse_error", false},
        TokenCase{"Empty", R"({"token": ""})", "token missing from file", false},
        TokenCase{"NoMember", R"({"tok": "x"})", "token missing from file", false},
        TokenCase{"NotAString", R"({"token": 42})", "token missing from file", false},
        TokenCase{"NotAnObject", R"(["x"])", "token missing from file", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TokenFile, WithoutADataFolderSaysSo) {
    sim::World world(PathStyle::Windows);
    auto token = read_token_file(world.env, PathStyle::Windows, world.files);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "could not resolve data dir");
}

// Both reads use the same world, and the first one must fail. If that failure or the missing file
// were remembered between calls, the second read could not return t1.
TEST(TokenFile, IsReadAfreshSoALaterFileIsFound) {
    sim::World world(PathStyle::Posix);
    world.env.vars = {{"HOME", "/home/ana"}};
    EXPECT_FALSE(read_token_file(world.env, PathStyle::Posix, world.files));
    world.files.add_file("/home/ana/AppData/Local/Quillmoor/auth/tolved_token.json", R"({"token":"t1"})");
    auto token = read_token_file(world.env, PathStyle::Posix, world.files);
    ASSERT_TRUE(token);
    EXPECT_EQ(token.value(), "t1");
}

}  // namespace
}  // namespace quillmoor
