// The folder, token and editor rules on the real Windows file system (under Wine here): blanks and
// letters beyond ASCII in every path, "..", junctions, names past 260 characters, letter case.
#include "editor.hpp"
#include "locations.hpp"
#include "sim_platform.hpp"
#include "windows_test_support.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using namespace testing_support;
using sim::eventually;

fs::path beside_tests(const char* name) {
    windows::WindowsEnvironment env;
    return wide_path(env.executable_folder().value()) / name;
}

TEST(RealEnvironment, ReadsUnicodeAndTellsEmptyFromUnset) {
    windows::WindowsEnvironment env;
    // The value holds a blank, letters beyond ASCII and an equals sign, so a lookup that narrows
    // the text or cuts it at "=" would fail here.
    const ScopedEnv value("QUILLMOOR_TEST_VALUE", "C:\\Users\\Zo\xc3\xab \xe6\x97\xa5\\a=b");
    const ScopedEnv empty("QUILLMOOR_TEST_EMPTY", "");
    const ScopedEnv unset("QUILLMOOR_TEST_UNSET", std::nullopt);
    EXPECT_EQ(env.get("QUILLMOOR_TEST_VALUE"), "C:\\Users\\Zo\xc3\xab \xe6\x97\xa5\\a=b");
    EXPECT_EQ(env.get("quillmoor_test_value"), env.get("QUILLMOOR_TEST_VALUE")) << "names ignore case";
    EXPECT_EQ(env.get("QUILLMOOR_TEST_EMPTY"), "");
    EXPECT_EQ(env.get("QUILLMOOR_TEST_UNSET"), std::nullopt);

    // A value no UTF-8 can hold is handed on as it is, and counts as not Unicode.
    ::SetEnvironmentVariableW(L"QUILLMOOR_TEST_VALUE", L"~\\a\xd800");
    // 0xD800 is half of a surrogate pair with no partner. It is set through the wide call
    // directly, because set_env() starts from UTF-8 text; the guard named value still restores the
    // variable at the end.
    const auto odd = env.get("QUILLMOOR_TEST_VALUE");
    ASSERT_TRUE(odd);
    const ScopedEnv data("QUILLMOOR_DATA_DIR", *odd);
    // With a home folder set, an expanded "~" would give a different path, so the comparison below
    // can tell that nothing was expanded.
    const ScopedEnv profile("USERPROFILE", "C:\\Users\\ana");
    EXPECT_EQ(resolve_data_folder(env, PathStyle::Windows), odd) << "no tilde expansion for what is not Unicode";
}

TEST(RealEnvironment, TheDataFolderFollowsTheWindowsVariables) {
    windows::WindowsEnvironment env;
    // An empty override has to count as unset: the folder below comes from LOCALAPPDATA, not from
    // "".
    const ScopedEnv empty_override("QUILLMOOR_DATA_DIR", "");
    const ScopedEnv tolve("TOLVE_DATA_DIR", std::nullopt);
    {
        const ScopedEnv local("LOCALAPPDATA", "C:\\Users\\\xc3\x85sa\\AppData\\Local");
        EXPECT_EQ(resolve_data_folder(env, PathStyle::Windows), "C:\\Users\\\xc3\x85sa\\AppData\\Local\\Quillmoor");
    }
    // Without LOCALAPPDATA and USERPROFILE the home folder is HOMEDRIVE followed by HOMEPATH: "D:"
    // and "\Users\ana" give "D:\Users\ana", to which "\AppData\Local\Quillmoor" is added.
    const ScopedEnv local("LOCALAPPDATA", std::nullopt);
    const ScopedEnv profile("USERPROFILE", std::nullopt);
    const ScopedEnv drive("HOMEDRIVE", "D:");
    const ScopedEnv home_path("HOMEPATH", "\\Users\\ana");
    EXPECT_EQ(resolve_data_folder(env, PathStyle::Windows), "D:\\Users\\ana\\AppData\\Local\\Quillmoor");
    // This is a second guard on the same variable. Guards are undone in reverse order, so this one
    // puts back the empty value and empty_override then restores the original. An override is used
    // as the folder itself, with no "Quillmoor" added.
    const ScopedEnv tilde("QUILLMOOR_DATA_DIR", "~\\work\\agents");
    EXPECT_EQ(resolve_data_folder(env, PathStyle::Windows), "D:\\Users\\ana\\work\\agents");

    auto folder = env.executable_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(fs::exists(wide_path(folder.value()) / FAKE_TOLVED_PATH)) << folder.value();
}

struct TokenCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string expected;  // the token, or the failure's end
    bool ok;
};

TEST(RealTokenFile, OnlyASmallRegularFileIsRead) {
    // The size of 4 GiB is chosen for its low 32 bits, which are all zero: 4 << 30 is 4294967296,
    // so a size cut to 32 bits would read as 0 and pass the limit of 65536.
    const TokenCase cases[] = {
        {"a regular file", [](const fs::path& p) { write_file(p, R"({"token": "tok-1"})"); }, "tok-1", true},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, ": not a regular file", false},
        {"a file of 4 GiB", [](const fs::path& p) { write_file(p, ""); fs::resize_file(p, 4ull << 30); },
         ": larger than 65536 bytes", false},
        {"no file yet", [](const fs::path&) {}, ": " + windows::error_text(ERROR_FILE_NOT_FOUND), false},
    };
    windows::WindowsEnvironment env;
    windows::WindowsFileSystem files;
    for (const auto& c : cases) {
        TempDir dir;
        set_env("QUILLMOOR_DATA_DIR", utf8(dir.path()));
        const fs::path path = dir.path() / "auth" / "tolved_token.json";
        // Only the parent folder is made here. Without it the "no file yet" case would fail with
        // the error for a missing path, not the one for a missing file.
        fs::create_directories(path.parent_path());
        c.make(path);
        auto token = read_token_file(env, PathStyle::Windows, files);
        // Stops the test on a mismatch, so that value() and error() below are asked only of a
        // result that has them.
        ASSERT_EQ(token.ok(), c.ok) << c.name << ": " << (token ? token.value() : token.error());
        if (c.ok) {
            EXPECT_EQ(token.value(), c.expected) << c.name;
        } else {
            EXPECT_EQ(token.error(), "read " + utf8(path) + c.expected) << c.name;
        }
    }
    set_env("QUILLMOOR_DATA_DIR", std::nullopt);
}

// The editor's data folder holds a skill, a file with a name past the classic path limit, and a
// junction to a folder outside; the fake service, as EDITOR, records the path it was given.
class RealEditor : public ::testing::Test {
protected:
    RealEditor() {
        data = dir.path() / "data";
        write_file(data / "skills" / "notes.md", "# notes\n");
        write_file(data / "skills" / L"r\u00e9sum\u00e9 \u65e5\u672c.md", "# r\xc3\xa9sum\xc3\xa9\n");
        // Each folder name stays below the 255 characters a single name may have, while the part
        // from "data" to "deep.md" alone comes to 261, past 260 wherever the temporary folder
        // lies.
        long_file = data / "skills" / std::wstring(120, L'a') / std::wstring(120, L'b') / L"deep.md";
        write_file(long_file, "deep\n");
        write_file(dir.path() / "outside" / "secret.txt", "secret\n");
        // The name "data-old" begins with "data", so a check that compares only the start of the
        // text would take this folder for part of the root.
        write_file(dir.path() / "data-old" / "old.md", "old\n");
        set_env("QUILLMOOR_DATA_DIR", utf8(data));
        set_env("EDITOR", utf8(beside_tests(FAKE_TOLVED_PATH)));
        set_env("FAKE_TOLVED_MODE", "record");
        set_env("FAKE_TOLVED_RECORD", utf8(dir.path() / "opened.txt"));
        set_env("TOLVE_BUNDLES_ROOT", std::nullopt);
    }
    ~RealEditor() override {
        for (const char* name : {"QUILLMOOR_DATA_DIR", "EDITOR", "FAKE_TOLVED_MODE", "FAKE_TOLVED_RECORD"}) {
            set_env(name, std::nullopt);
        }
    }
    Status open(const std::string& path) {
        return open_in_editor(ShellPlatform{native.processes, native.files, native.sockets, native.env, native.clock,
                                            log, PathStyle::Windows},
                              std::nullopt, path);
    }
    // A missing record reads as an empty string, which the tests take to mean that no editor has
    // written one.
    std::string opened() const { return read_file(dir.path() / "opened.txt"); }

    // Declared first and so destroyed last: the folder is removed after the other members are
    // gone.
    TempDir dir;
    fs::path data;
    fs::path long_file;
    windows::WindowsPlatform native;
    std::shared_ptr<sim::CaptureLog> log = std::make_shared<sim::CaptureLog>();
};

// Each path must reach the editor spelled as it was sent, even though the check accepts it by
// where it leads.
TEST_F(RealEditor, OpensFilesInsideTheRootsWithThePathAsSent) {
    const std::string sent[] = {
        utf8(data / "skills" / ".." / "skills" / "notes.md"),
        utf8(data / "skills" / L"r\u00e9sum\u00e9 \u65e5\u672c.md"),
        utf8(long_file),
        // Windows compares names without regard to case.
        utf8(dir.path() / "DATA" / "Skills" / "NOTES.md"),
        // "/" is a separator too.
        utf8(data) + "/skills/notes.md",
    };
    ASSERT_GT(sent[2].size(), 260u);
    for (const auto& path : sent) {
        // Clears the record of the round before; in the first round there is none, and remove()
        // just returns false.
        fs::remove(dir.path() / "opened.txt");
        auto result = open(path);
        ASSERT_TRUE(result) << path << ": " << result.error();
        // The editor is a separate process and may write its record after open() has returned,
        // hence the polling.
        EXPECT_TRUE(eventually([&] { return opened() == path; })) << path << " opened as " << opened();
    }
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(RealEditor, CanonicalPathsAreTheFileSystemsOwn) {
    windows::WindowsFileSystem files;
    auto direct = files.canonical(utf8(data / "skills" / "notes.md"));
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(direct.value().rfind("\\\\?\\", 0), 0u) << "the long-path form: " << direct.value();
    EXPECT_EQ(files.canonical(utf8(data / "skills" / ".." / "skills" / "." / "notes.md")).value(), direct.value());
    auto deep = files.canonical(utf8(long_file));
    ASSERT_TRUE(deep) << deep.error();
    EXPECT_TRUE(files.is_file(deep.value()));
    const fs::path deep_folder = long_file.parent_path();
    // Goes up one level, back down by name and ends in upper case, so equality with the direct
    // result shows that both ".." and letter case are resolved to what is on disk.
    const fs::path roundabout = deep_folder / ".." / deep_folder.filename() / "DEEP.MD";
    EXPECT_EQ(files.canonical(utf8(roundabout)).value(), deep.value()) << "the file system's spelling, long or not";
    EXPECT_TRUE(files.exists(utf8(long_file)));
    EXPECT_EQ(files.read_file(utf8(long_file), 100).value(), "deep\n");
}

TEST_F(RealEditor, RefusesEverythingOutsideTheRoots) {
    auto junction = make_junction(data / "skills" / "escape", dir.path() / "outside");
    ASSERT_TRUE(junction) << junction.error();
    std::cout << "[ note     ] the escape is " << junction.value() << "\n";
    // The same escape again, this time from a folder whose path is already near or past the
    // classic limit.
    ASSERT_TRUE(make_junction(long_file.parent_path() / "escape", dir.path() / "outside"));

    const std::string up = utf8(data / "skills" / ".." / ".." / "outside" / "secret.txt");
    const std::string through_junction = utf8(data / "skills" / "escape" / "secret.txt");
    const std::string deep_junction = utf8(long_file.parent_path() / "escape" / "secret.txt");
    const std::string sibling = utf8(dir.path() / "data-old" / "old.md");
    const std::string folder = utf8(data / "skills");
    const std::string missing = utf8(data / "skills" / "gone.md");
    const std::string outside_text = "refusing to open path outside the app's data/skills dirs: '";
    struct Case {
        std::string path;
        std::string failure;
    };
    // The failures fall into three kinds: paths that lead outside, a folder inside the root, and
    // paths that cannot be resolved. The text repeats the path as it was sent, even with a byte
    // that is not UTF-8.
    const Case cases[] = {
        {up, outside_text + up + "'"},
        {through_junction, outside_text + through_junction + "'"},
        {sibling, outside_text + sibling + "'"},
        {folder, "refusing to open non-file path '" + folder + "'"},
        {missing, "cannot open '" + missing + "': " + windows::error_text(ERROR_FILE_NOT_FOUND)},
        {"C:\\bad \xff", "cannot open 'C:\\bad \xff': the path is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto result = open(c.path);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), c.failure);
    }
    windows::WindowsFileSystem files;
    const std::string secret = files.canonical(utf8(dir.path() / "outside" / "secret.txt")).value();
    // Where the system cannot say where a link in so long a path leads (Wine), it is refused all the
    // same; at some lengths of the scratch folder's name Wine does not find the path at all.
    auto deep = open(deep_junction);
    ASSERT_FALSE(deep);
    // The long path may be refused in different ways, and only this one also logs the resolved
    // target, which the counts below have to allow for.
    const bool seen_outside = deep.error() == outside_text + deep_junction + "'";
    EXPECT_TRUE(seen_outside ||
                deep.error() == "cannot open '" + deep_junction + "': cannot follow the link escape in so long a path" ||
                deep.error() == "cannot open '" + deep_junction + "': " + windows::error_text(ERROR_PATH_NOT_FOUND))
        << deep.error();
    const std::size_t deep_lines = seen_outside ? 1 : 0;
    // Both the ".." path and the junction resolve to secret.txt, which makes 2 lines; the sibling
    // old.md adds a third with another path. The folder, the missing file and the invalid text log
    // nothing.
    EXPECT_EQ(log->count("[shell] open_in_editor refused out-of-bounds path: " + secret), 2u + deep_lines);
    EXPECT_EQ(log->lines().size(), 3u + deep_lines);
    EXPECT_EQ(opened(), "");
}

TEST_F(RealEditor, AnEditorThatDoesNotExistIsReported) {
    const std::string editor = utf8(dir.path() / "no editor" / "edit.exe");
    set_env("EDITOR", editor);
    // The file itself is acceptable, so the failure can come only from launching the editor.
    const std::string path = utf8(data / "skills" / "notes.md");
    auto result = open(path);
    ASSERT_FALSE(result);
    // Only the start is compared, because the end is the system's own text.
    EXPECT_EQ(result.error().rfind("Failed to launch editor '" + editor + "' for '" + path + "': ", 0), 0u)
        << result.error();
}

}  // namespace
}  // namespace quillmoor
