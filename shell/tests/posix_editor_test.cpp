// open_in_editor against the real file system: links, ".." and look-alike folders.
#include "editor.hpp"
#include "posix_platform.hpp"
#include "posix_test_support.hpp"
#include "sim_platform.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmoor {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Builds a data folder, the root that the tests allow, next to two folders that lie outside it.
// data-old shares the prefix "data" with the root, so a plain text comparison would let it in.
class RealEditor : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so the variables are set again and a
    // test may change EDITOR without affecting the next one.
    RealEditor() {
        data = dir.path() / "data";
        write_file(data / "skills" / "notes.md", "# notes\n");
        write_file(dir.path() / "outside" / "secret.txt", "secret\n");
        write_file(dir.path() / "data-old" / "old.md", "old\n");
        // The link itself lies inside the root while its target lies outside, so the path has to
        // be resolved before it is compared.
        fs::create_symlink(dir.path() / "outside" / "secret.txt", data / "skills" / "link.md");
        // The editor records the one argument it was given.
        write_file(dir.path() / "editor.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
        ::chmod((dir.path() / "editor.sh").c_str(), 0755);
        ::setenv("QUILLMOOR_DATA_DIR", data.c_str(), 1);
        ::setenv("EDITOR", (dir.path() / "editor.sh").c_str(), 1);
        ::unsetenv("TOLVE_BUNDLES_ROOT");
    }
    Status open(const std::string& path) {
        return open_in_editor(ShellPlatform{posix.processes, posix.files, posix.sockets, posix.env, posix.clock, log,
                                            PathStyle::Posix},
                              std::nullopt, path);
    }
    // While the editor has not run there is no record file, and the failed stream gives an empty
    // string. Tests use that as the sign that nothing was opened.
    std::string opened() const {
        std::ifstream in(dir.path() / "editor.sh.opened");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir dir;
    fs::path data;
    posix::PosixPlatform posix;
    std::shared_ptr<sim::CaptureLog> log = std::make_shared<sim::CaptureLog>();
};

// The path is checked in resolved form but handed over unchanged, so the recorded argument still
// contains "..". The editor runs as a separate process, hence the polling.
TEST_F(RealEditor, StartsTheEditorWithThePathAsSent) {
    const std::string sent = (data / "skills" / ".." / "skills" / "notes.md").string();
    ASSERT_TRUE(open(sent));
    EXPECT_TRUE(eventually([&] { return opened() == sent; })) << opened();
}

TEST_F(RealEditor, RefusesEverythingOutsideTheRoots) {
    // From data/skills the two ".." steps lead to the parent of data, so this path begins with the
    // root's text and still ends up outside it.
    const std::string up = (data / "skills" / ".." / ".." / "outside" / "secret.txt").string();
    const std::string link = (data / "skills" / "link.md").string();
    const std::string sibling = (dir.path() / "data-old" / "old.md").string();
    const std::string folder = (data / "skills").string();
    const std::string missing = (data / "skills" / "gone.md").string();
    const std::string outside_text = "refusing to open path outside the app's data/skills dirs: '";
    struct Case {
        std::string path;
        std::string failure;
    };
    // The folder row lies inside the root and fails for not being a file. The last path is 11
    // characters, a NUL and 2 more, so its length of 14 must be given; as a C string it would be
    // cut to /etc/passwd.
    const Case cases[] = {
        {up, outside_text + up + "'"},
        {link, outside_text + link + "'"},
        {sibling, outside_text + sibling + "'"},
        {folder, "refusing to open non-file path '" + folder + "'"},
        {missing, "cannot open '" + missing + "': No such file or directory"},
        {std::string("/etc/passwd\0/x", 14), "cannot open '" + std::string("/etc/passwd\0/x", 14) + "': path contains a NUL byte"},
    };
    for (const auto& c : cases) {
        auto result = open(c.path);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), c.failure);
    }
    // The failure quotes the path as sent, but the log names the resolved file. The ".." path and
    // the link both resolve to this one, which gives the count of 2. The sibling adds the third
    // line, and the folder, missing and NUL rows log nothing.
    const std::string secret = fs::canonical(dir.path() / "outside" / "secret.txt").string();
    EXPECT_EQ(log->count("[shell] open_in_editor refused out-of-bounds path: " + secret), 2u);
    EXPECT_EQ(log->lines().size(), 3u);
    EXPECT_EQ(opened(), "");
}

TEST_F(RealEditor, AnEditorThatDoesNotExistIsReported) {
    ::setenv("EDITOR", "/nonexistent/editor --wait", 1);
    // The file is a valid one, so the failure can come just from the launch. The message quotes
    // the whole EDITOR value, its argument included.
    const std::string path = (data / "skills" / "notes.md").string();
    auto result = open(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to launch editor '/nonexistent/editor --wait' for '" + path +
                                  "': No such file or directory");
}

}  // namespace
}  // namespace quillmoor
