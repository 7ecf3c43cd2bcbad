// Scripted UI runs on the message box demo: in process through the driver, and
// through `duel --ui-script`, whose exit code and message tell how it went.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/ui/ui_script.hpp"
#include "tests/support/test_support.hpp"

// POSIX leaves this declaration to the program; posix_spawn below needs it to hand the child this
// process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::UiScript;
using engine::World;

constexpr const char* kQuestion = "Do you want to quit the game?";

TEST(UiScriptRun, AnsweringTheBoxClosesItAndItComesBack) {
    duel::test::TempDir data;
    engine::WorldOptions options;
    options.dataDir = data.str();
    World world(options);
    world.LoadScene("MsgBox Demo");
    world.FlushSceneLoads();
    UiScript& script = UiScript::Of(world);
    auto refused = script.AddLines(std::string(R"(
        expect ")") + kQuestion + R"(" at "MsgBox Canvas/MsgBox/Text" within 2
        # the menu lies under the box's dimmed background
        click "MsgBox Canvas/MsgBox/Bt No"
        wait 0.5
        click "Menu/Bt Play"
        wait 2
        expect ")" + kQuestion + R"(" at "MsgBox Canvas/MsgBox/Text"
        click "Menu/Bt Play"
    )");
    ASSERT_FALSE(refused) << refused->Describe();
    // Bounds the run at 3600 frames, 60 s of world time, so a script that never finishes fails the
    // checks below instead of hanging.
    for (int i = 0; i < 60 * 60 && script.Running(); ++i)
        world.Frame(1.f / 60);
    // The box is back after 1.5 s, and covers the menu again.
    ASSERT_TRUE(script.Failure());
    EXPECT_EQ(script.Failure()->line, 9) << script.Failure()->Describe();
    EXPECT_NE(script.Failure()->reason.find("covered by \"MsgBox Canvas/MsgBox BG\""),
              std::string::npos)
        << script.Failure()->Describe();
}

// exitCode keeps -1 when the spawn fails or a signal ends the child, which matches no expected
// code.
struct DuelRun {
    int exitCode = -1;
    std::string errors;
};

// Blocks until the child ends. Each run overwrites steps.txt and stderr.txt in `dir`, so runs
// sharing a directory must follow one another.
DuelRun RunDuel(const fs::path& dir, const std::string& script) {
    fs::path file = dir / "steps.txt";
    // The temporary stream closes at the end of this statement, so the steps are on disk before
    // the child starts.
    std::ofstream(file) << script;
    fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "duel";
    fs::path errors = dir / "stderr.txt";
    std::vector<std::string> args = {exe.string(), "--headless", "--scene",     "MsgBox Demo",
                                     "--data-dir", dir.string(), "--ui-script", file.string()};
    // These pointers reach into the strings of `args`, which must stay unchanged until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    DuelRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    // An empty file sets only the fail bit of `text`; str() then still gives "".
    text << std::ifstream(errors).rdbuf();
    run.errors = text.str();
    return run;
}

TEST(UiScriptRun, TheExitCodeTellsHowTheScriptEnded) {
    duel::test::TempDir dir;
    const std::string answer = std::string("expect \"") + kQuestion +
                               "\" at \"MsgBox Canvas/MsgBox/Text\" within 2\n" +
                               "click \"MsgBox Canvas/MsgBox/Bt No\"\n";
    struct Case {
        std::string script;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {answer + "screenshot \"" + (dir.path() / "shot.png").string() + "\"\n", 0, ""},
        {answer + "# nothing is called so\nwait-for Nowhere within 0.5\nwait 5\n", 1,
         "line 4: wait-for Nowhere within 0.5: \"Nowhere\" was not active within 0.5 s"},
        {"expect \"Hello\" at \"MsgBox Canvas/MsgBox/Text\"\n", 1,
         std::string("line 1: expect \"Hello\" at \"MsgBox Canvas/MsgBox/Text\": it shows \"") +
             kQuestion + "\""},
        {answer + "clik here\n", 2, "line 3: clik here: not a step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        DuelRun run = RunDuel(dir.path(), c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        // An empty message is found at position 0, so the passing case accepts any error output.
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "shot.png"));
}

}  // namespace
