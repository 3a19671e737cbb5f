/*
 * Checks which paths open_in_editor accepts, which program it launches for them and how it words
 * its refusals. A simulated world supplies the environment, files, processes and log, so no real
 * editor starts and Windows paths are used throughout. The tests adjust that world, call the code,
 * then read back the recorded launches, log lines or roots. Files are placed both inside and
 * outside the allowed folders, so that a refusal can be told from a missing file.
 */
#include "editor.hpp"
#include "sim_platform.hpp"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

const std::string kData = "C:\\Users\\ana\\AppData\\Local\\Quillmoor";
const std::string kInstall = "C:\\Program Files\\Quillmoor";
const std::string kSkill = kInstall + "\\bundles\\notes\\SKILL.md";

class Editor : public ::testing::Test {
protected:
    Editor() {
        world.env.vars = {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}};
        world.env.exe_folder = kInstall;
        world.files.add_folder(kData);
        world.files.add_folder(kData + "\\agents");
        world.files.add_file(kData + "\\agents\\soul.md");
        // This puts a file under the install folder's bundles, which makes that folder one of the
        // allowed roots; a root that does not exist is skipped.
        world.files.add_file(kSkill);
        world.files.add_file("C:\\Windows\\win.ini");
        // The folder's name begins with the whole data folder path, so a check that compared plain
        // text without regard to the separator would let this file through.
        world.files.add_file(kData + "-old\\secrets.json");
    }
    Status open(const std::string& path) { return open_in_editor(world.platform(), std::nullopt, path); }

    sim::World world{PathStyle::Windows};
};

TEST_F(Editor, OpensASkillFileWithTheDefaultOpenerOrEditor) {
    ASSERT_TRUE(open(kSkill));
    ASSERT_EQ(world.processes.launches.size(), 1u);
    EXPECT_EQ(world.processes.launches[0].program, "explorer");
    EXPECT_EQ(world.processes.launches[0].args, std::vector<std::string>{kSkill});
    EXPECT_FALSE(world.processes.launches[0].capture_stderr);

    world.env.vars["EDITOR"] = "C:\\Program Files\\Notepad++\\notepad++.exe --multiInst";
    ASSERT_TRUE(open(kSkill));
    EXPECT_EQ(world.processes.launches[1].program, "C:\\Program Files\\Notepad++\\notepad++.exe --multiInst")
        << "EDITOR is one program name, never split into words";

    // A value that is not UTF-8 counts as no editor at all, so the launch falls back to explorer.
    // Launches pile up in the world, hence index 2 for the third one.
    world.env.vars["EDITOR"] = "vim\xff";
    ASSERT_TRUE(open(kSkill));
    EXPECT_EQ(world.processes.launches[2].program, "explorer");
}

TEST_F(Editor, DotDotSegmentsInsideTheRootsAreAllowedAndPassedOnAsSent) {
    // The dots are resolved only to decide whether the path is allowed; the program receives the
    // text unchanged.
    const std::string sent = kData + "\\agents\\..\\agents\\.\\soul.md";
    ASSERT_TRUE(open(sent));
    EXPECT_EQ(world.processes.launches[0].args, std::vector<std::string>{sent});
}

TEST_F(Editor, RefusalsCarryTheirTexts) {
    struct Case {
        std::string path;
        std::string failure;
        bool logs;
    };
    // The place is judged first, and only those refusals are logged; a folder or a missing file
    // inside a root gets its own text and no log line. In the second case five ".." climb out of
    // Quillmoor, Local, AppData, ana and Users to C:\, so the path ends at C:\Windows\win.ini
    // although it starts with the data folder.
    const Case cases[] = {
        {"C:\\Windows\\win.ini", "refusing to open path outside the app's data/skills dirs: 'C:\\Windows\\win.ini'", true},
        {kData + "\\..\\..\\..\\..\\..\\Windows\\win.ini",
         "refusing to open path outside the app's data/skills dirs: '" + kData + "\\..\\..\\..\\..\\..\\Windows\\win.ini'",
         true},
        {kData + "-old\\secrets.json",
         "refusing to open path outside the app's data/skills dirs: '" + kData + "-old\\secrets.json'", true},
        {kData + "\\agents", "refusing to open non-file path '" + kData + "\\agents'", false},
        {kData + "\\nope.md",
         "cannot open '" + kData + "\\nope.md': The system cannot find the file specified. (os error 2)", false},
    };
    for (const auto& c : cases) {
        const auto lines_before = world.log->lines().size();
        auto result = open(c.path);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error(), c.failure);
        EXPECT_EQ(world.log->lines().size() - lines_before, c.logs ? 1u : 0u) << c.path;
    }
    // The log carries the resolved, lower-case path, while the error quotes the path as it was
    // sent.
    EXPECT_TRUE(world.log->has("[shell] open_in_editor refused out-of-bounds path: c:\\windows\\win.ini"));
    EXPECT_TRUE(world.processes.launches.empty());
}

TEST_F(Editor, RootsComeFromTheEnvironmentAndMissingOnesAreSkipped) {
    world.files.add_folder("D:\\skills");
    world.files.add_folder("D:\\src\\quillmoor\\bundles");
    world.env.vars["TOLVE_BUNDLES_ROOT"] = "D:\\skills";
    // The install folder has no bundles folder here: that root is dropped without a fuss.
    world.env.exe_folder = std::string("C:\\elsewhere");
    // The second argument is a source folder, whose bundles folder becomes a root. Roots come back
    // in lower case, so that comparison ignores case as Windows does.
    const auto roots = editor_allowed_roots(world.platform(), std::string("D:\\src\\quillmoor"));
    EXPECT_EQ(roots, (std::vector<std::string>{"c:\\users\\ana\\appdata\\local\\quillmoor", "d:\\skills",
                                               "d:\\src\\quillmoor\\bundles"}));
    // An empty variable counts as unset. With no source folder and no bundles beside the program
    // either, only the data folder is left.
    world.env.vars["TOLVE_BUNDLES_ROOT"] = "";
    EXPECT_EQ(editor_allowed_roots(world.platform(), std::nullopt).size(), 1u);
}

TEST_F(Editor, AnEditorThatCannotStartIsReported) {
    world.env.vars["EDITOR"] = "C:\\nowhere\\ed.exe";
    // The simulated launch fails with this text, which has to appear at the end of the error,
    // after the editor and the file.
    world.processes.spawn_error = "program not found";
    auto result = open(kSkill);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to launch editor 'C:\\nowhere\\ed.exe' for '" + kSkill + "': program not found");
}

}  // namespace
}  // namespace quillmoor
