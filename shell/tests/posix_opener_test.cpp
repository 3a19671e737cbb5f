// The link opener's folder facilities against the real file system and a real opener program:
// links, "..", look-alike folders and missing paths are refused before anything starts.
#include "opener.hpp"
#include "posix_platform.hpp"
#include "posix_test_support.hpp"
#include "sim_platform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace quillmoor {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Puts a recording xdg-open at the front of PATH, so the lookup of the opener and its launch are
// real but no desktop program starts. The data folder is the allowed root; outside and data-old
// lie beside it.
class RealOpener : public ::testing::Test {
protected:
    RealOpener() {
        data = dir.path() / "data";
        write_file(data / "agents" / "ada" / "workspace" / "SOUL.md", "# Ada\n");
        write_file(dir.path() / "outside" / "secret.txt", "secret\n");
        write_file(dir.path() / "data-old" / "old.md", "old\n");
        // This links a whole folder, so a file below it has an ordinary last component and the
        // escape happens in the middle of the path.
        fs::create_symlink(dir.path() / "outside", data / "agents" / "elsewhere");
        // The system opener, found on the search path, records the one argument it was given.
        write_file(dir.path() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
        ::chmod((dir.path() / "bin" / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        // getenv returns a pointer into the environment, which the setenv below may invalidate, so
        // the text is copied first. It also serves to restore PATH in the destructor.
        saved_path = path ? path : "";
        ::setenv("PATH", ((dir.path() / "bin").string() + ":" + saved_path).c_str(), 1);
        ::setenv("QUILLMOOR_DATA_DIR", data.c_str(), 1);
        ::unsetenv("TOLVE_BUNDLES_ROOT");
    }
    // PATH belongs to the whole test process; left changed, it would point later tests at this
    // fixture's bin folder.
    ~RealOpener() override { ::setenv("PATH", saved_path.c_str(), 1); }

    ShellPlatform platform() { return ShellPlatform{posix.processes, posix.files, posix.sockets, posix.env, posix.clock, log, PathStyle::Posix}; }
    // Returns an empty string as long as the opener has not written its record.
    std::string opened() const {
        std::ifstream in(dir.path() / "bin" / "xdg-open.opened");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir dir;
    fs::path data;
    std::string saved_path;
    posix::PosixPlatform posix;
    std::shared_ptr<sim::CaptureLog> log = std::make_shared<sim::CaptureLog>();
};

// The opener receives the resolved folder, without the ".." that was sent. The expected path goes
// through canonical as well, because the temporary folder may itself be reached through a link.
TEST_F(RealOpener, OpensAnOwnFolderInItsCanonicalForm) {
    const std::string sent = (data / "agents" / "ada" / ".." / "ada" / "workspace").string();
    ASSERT_TRUE(open_path(platform(), std::nullopt, sent));
    const std::string workspace = fs::canonical(data / "agents" / "ada" / "workspace").string();
    EXPECT_TRUE(eventually([&] { return opened() == workspace; })) << opened();
}

// xdg-open can't select a file, so on POSIX the recorded argument is the parent folder, workspace,
// and not SOUL.md.
TEST_F(RealOpener, RevealOpensTheFolderThatHoldsTheFile) {
    ASSERT_TRUE(reveal_path(platform(), std::nullopt, (data / "agents" / "ada" / "workspace" / "SOUL.md").string()));
    const std::string workspace = fs::canonical(data / "agents" / "ada" / "workspace").string();
    EXPECT_TRUE(eventually([&] { return opened() == workspace; })) << opened();
}

TEST_F(RealOpener, BothRefuseWhatLiesOutsideTheApplicationsFolders) {
    const std::string up = (data / "agents" / ".." / ".." / "outside").string();
    const std::string link = (data / "agents" / "elsewhere" / "secret.txt").string();
    const std::string sibling = (dir.path() / "data-old" / "old.md").string();
    const std::string missing = (data / "agents" / "gone").string();
    // Four characters, a NUL and two more make 7; without the length the string would end at /etc.
    const std::string nul("/etc\0/x", 7);
    const std::string outside_text = "refusing to open path outside the app's data/skills dirs: '";
    struct Case {
        std::string path;
        std::string failure;
    };
    // The root's own ancestor "/" is refused like any other outside path. The missing and NUL rows
    // fail before a location can be compared, so they carry a different text.
    const Case cases[] = {
        {up, outside_text + up + "'"},
        {link, outside_text + link + "'"},
        {sibling, outside_text + sibling + "'"},
        {"/", outside_text + "/'"},
        {missing, "cannot open '" + missing + "': No such file or directory"},
        {nul, "cannot open '" + nul + "': path contains a NUL byte"},
    };
    for (const auto& c : cases) {
        // Both functions have the same signature, so one loop holds them to identical failure
        // texts for each row.
        for (auto facility : {&open_path, &reveal_path}) {
            auto result = facility(platform(), std::nullopt, c.path);
            ASSERT_FALSE(result) << c.path;
            EXPECT_EQ(result.error(), c.failure);
        }
    }
    // The failure texts are the same for both functions, but the log line carries the name of the
    // one that was called. These two checks take one function each, with the resolved target of
    // the ".." row and of the link row.
    EXPECT_EQ(log->count("[shell] open_path refused out-of-bounds path: " + fs::canonical(dir.path() / "outside").string()), 1u);
    EXPECT_EQ(log->count("[shell] reveal_path refused out-of-bounds path: " +
                         fs::canonical(dir.path() / "outside" / "secret.txt").string()),
              1u);
    EXPECT_EQ(opened(), "") << "nothing was started";
}

// Runs on the simulated Windows world, so the launch is recorded and nothing starts.
TEST(SimOpener, WindowsRevealSelectsTheItemInExplorer) {
    sim::World world{PathStyle::Windows};
    world.env.vars = {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}};
    const std::string soul = "C:\\Users\\ana\\AppData\\Local\\Quillmoor\\agents\\ada\\workspace\\SOUL.md";
    world.files.add_folder("C:\\Users\\ana\\AppData\\Local\\Quillmoor");
    world.files.add_file(soul);
    ASSERT_TRUE(reveal_path(world.platform(), std::nullopt, soul));
    ASSERT_EQ(world.processes.launches.size(), 1u);
    EXPECT_EQ(world.processes.launches[0].program, "explorer");
    // The switch and the path form a single argument, joined by the comma, with the path in
    // canonical form.
    EXPECT_EQ(world.processes.launches[0].args, std::vector<std::string>{"/select," + world.files.canonical(soul).value()});
}

}  // namespace
}  // namespace quillmoor
