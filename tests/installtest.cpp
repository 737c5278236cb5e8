// `cmake --install` into a fresh prefix: every file where the desktop looks for it, the desktop
// entry and the manual pages as their tools want them, and the installed game finding its folder
// and its font.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/spawn.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The environment with these variables taken out and these put in.
std::vector<std::string> environment(const std::vector<std::string>& without, const std::vector<std::string>& with)
{
    std::vector<std::string> result;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        bool dropped = false;
        for (const std::string& name : without) {
            // The "=" makes the whole name match: taking out HOME drops "HOME=/x" but keeps a
            // variable such as "HOMEPAGE=/x".
            dropped = dropped || text.rfind(name + "=", 0) == 0;
        }
        if (!dropped) {
            result.push_back(text);
        }
    }
    // Added after the removal, so a variable named in both lists is replaced and does not appear
    // twice.
    result.insert(result.end(), with.begin(), with.end());
    return result;
}

// One installation for all the cases, into a prefix with a blank in it as a user's may have.
class Installed : public ::testing::Test {
protected:
    // Runs once, before the first test. A failed installation is only recorded here; SetUp()
    // reports it for each test.
    static void SetUpTestSuite()
    {
        root = new fs::path(makefolder("tumblix-install"));
        prefix = new fs::path(*root / "my games");
        installed = new Finished(
            runprogram({CMAKE_PROGRAM, "--install", TUMBLIX_BUILD, "--prefix", prefix->string()}, *root, {}, 120));
    }
    static void TearDownTestSuite()
    {
        // The folder goes first, while its path still exists. The prefix and the home folder of
        // the last test lie inside it and go with it.
        fs::remove_all(*root);
        delete installed;
        delete prefix;
        delete root;
    }
    // Without this a failed installation would show up as missing files, not with the installer's
    // own messages.
    void SetUp() override { ASSERT_EQ(installed->status, 0) << installed->output << installed->errors; }

    // Shared by all the tests, which only read the installation; each pointer is set in
    // SetUpTestSuite() and valid until TearDownTestSuite().
    static fs::path* root;
    static fs::path* prefix;
    static Finished* installed;
};

fs::path* Installed::root = nullptr;
fs::path* Installed::prefix = nullptr;
Finished* Installed::installed = nullptr;

TEST_F(Installed, EveryFileIsInPlace)
{
    for (const char* program : {"bin/tumblix", "bin/tumblix-setup"}) {
        const fs::path path = *prefix / program;
        ASSERT_TRUE(fs::is_regular_file(path)) << program;
        // The programs must be runnable by users other than the one who installed them.
        EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none) << program;
    }
    EXPECT_EQ(readall(*prefix / "share/tumblix/ALPHA.SET"), readall(fs::path(TUMBLIX_BUILD) / "ALPHA.SET"));
    EXPECT_TRUE(fs::is_regular_file(*prefix / "share/applications/tumblix.desktop"));
    for (const char* page : {"tumblix.6", "tumblix-setup.6"}) {
        EXPECT_TRUE(fs::is_regular_file(*prefix / "share/man/man6" / page)) << page;
    }
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = readall(*prefix / "share/icons/hicolor" / name / "apps/tumblix.png");
        // 26 bytes reach from the signature (8) over the chunk's length and type (8) to width,
        // height, depth and colour type (10). The test has to stop here on a shorter file, since
        // substr() throws when it starts beyond the end.
        ASSERT_GE(png.size(), 26u) << name;
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        // IHDR: the width and height the folder is named for, 8 bits of red, green, blue and alpha.
        const std::string side = {0, 0, static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
        // PNG stores numbers with the high byte first: a side of 256 is 00 00 01 00 and one of 48
        // is 00 00 00 30.
        EXPECT_EQ(png.substr(16, 10), side + side + "\x08\x06") << name;
    }
}

TEST_F(Installed, DesktopEntryValidatesAndStartsTheInstalledGameInItsFolder)
{
    const fs::path entry = *prefix / "share/applications/tumblix.desktop";
    const Finished validated = runprogram({"/usr/bin/desktop-file-validate", entry.string()}, *root);
    EXPECT_EQ(validated.status, 0) << validated.output << validated.errors;
    // Silence is asked for as well as status 0, so a mere warning fails the test too.
    EXPECT_EQ(validated.output + validated.errors, "");

    const std::string text = readall(entry);
    // The blank in the prefix needs the program's path quoted.
    const std::string exec = "Exec=\"" + (*prefix / "bin/tumblix").string() + "\" --desktop\n";
    // The closing quote stands before --desktop, so the option remains an argument of its own.
    EXPECT_NE(text.find(exec), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=tumblix\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=TUMBLIX\n"), std::string::npos) << text;
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings)
{
    for (const char* page : {"tumblix.6", "tumblix-setup.6"}) {
        const fs::path path = *prefix / "share/man/man6" / page;
        // The option -l reads the page from its path and not from the manual's search path. The
        // fixed width keeps line breaks the same on any terminal, and cat as the pager keeps man
        // from waiting for a key.
        const Finished shown = runprogram({"/usr/bin/man", "--warnings", "-l", path.string()}, *root,
                                          environment({"MANPAGER", "PAGER"}, {"MANWIDTH=80", "MANPAGER=cat"}));
        EXPECT_EQ(shown.status, 0) << page;
        // The formatter's warnings come on this stream, while the page itself is on the other.
        EXPECT_EQ(shown.errors, "") << page;
        for (const char* part : {"TUMBLIX.SET", "FILES", ".local/share/tumblix", "0.9"}) {
            // The FILES heading is asked only of the game's page; the other parts must be in both.
            if (std::string(part) != "FILES" || std::string(page) == "tumblix.6") {
                EXPECT_NE(shown.output.find(part), std::string::npos) << page << ": " << part;
            }
        }
    }
}

TEST_F(Installed, ProgramsAnswerVersionAndHelp)
{
    for (const char* program : {"tumblix", "tumblix-setup"}) {
        const fs::path path = *prefix / "bin" / program;
        const Finished version = runprogram({path.string(), "--version"}, *root);
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_EQ(version.output, std::string(program) + " " TUMBLIX_VERSION "\n");
        const Finished help = runprogram({path.string(), "--help"}, *root);
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_NE(help.output.find("TUMBLIX.SET"), std::string::npos) << program;
        EXPECT_NE(help.output.find("--version"), std::string::npos) << program;
        // An unknown option gets one line on the error stream that names it, and nothing on
        // standard output.
        const Finished wrong = runprogram({path.string(), "--bogus"}, *root);
        EXPECT_EQ(wrong.status, 2) << program;
        EXPECT_EQ(wrong.output, "") << program;
        EXPECT_EQ(std::count(wrong.errors.begin(), wrong.errors.end(), '\n'), 1) << program << ": " << wrong.errors;
        EXPECT_NE(wrong.errors.find("--bogus"), std::string::npos) << program;
    }
    const Finished stray = runprogram({(*prefix / "bin/tumblix").string(), "play"}, *root);
    EXPECT_EQ(stray.status, 2) << "the game takes no arguments";
}

// Without a display the window cannot open, but by then the folder has been made and entered.
TEST_F(Installed, DesktopOptionPlaysInTheDataFolderWithTheInstalledFont)
{
    const fs::path home = *root / "home";
    fs::create_directory(home);
    const fs::path game = (*prefix / "bin/tumblix");
    const std::string font = readall(*prefix / "share/tumblix/ALPHA.SET");
    struct Case {
        const char* name;
        std::vector<std::string> variables;
        fs::path folder;
    };
    // The XDG rules allow only absolute paths, so the relative one must be ignored in favour of
    // the folder under HOME. The second case also finds that folder already made by the first,
    // which must do no harm.
    const Case cases[] = {
        {"HOME only", {"HOME=" + home.string()}, home / ".local/share/tumblix"},
        {"relative XDG_DATA_HOME", {"HOME=" + home.string(), "XDG_DATA_HOME=data"}, home / ".local/share/tumblix"},
        {"absolute XDG_DATA_HOME",
         {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "xdg").string()},
         home / "xdg/tumblix"},
    };
    for (const Case& c : cases) {
        // The program starts in the home folder, so a relative "data" taken at its word would
        // appear there and be caught below.
        const Finished ran =
            runprogram({game.string(), "--desktop"}, home,
                       environment({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_DATA_HOME"}, c.variables));
        // Status 1 is the window that could not open, as against 2 for wrong arguments.
        EXPECT_EQ(ran.status, 1) << c.name << ": " << ran.errors;
        ASSERT_TRUE(fs::is_directory(c.folder)) << c.name;
        // The data folder is open to its owner alone.
        EXPECT_EQ(fs::status(c.folder).permissions() & fs::perms::all, fs::perms::owner_all) << c.name;
        EXPECT_EQ(readall(c.folder / "ALPHA.SET"), font) << c.name;
        EXPECT_FALSE(fs::exists(home / "data")) << c.name;
    }
    // A font of the player's own is kept.
    std::ofstream(home / "xdg/tumblix/ALPHA.SET", std::ios::binary | std::ios::trunc) << "mine";
    // The third case left the installed font in this folder; the run now finds a different file
    // under that name and must not copy over it.
    runprogram(
        {game.string(), "--desktop"}, home,
        environment({"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + (home / "xdg").string()}));
    EXPECT_EQ(readall(home / "xdg/tumblix/ALPHA.SET"), "mine");
    // The two entries are .local and xdg.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2)
        << "nothing but the two data folders in the home folder";
}

} // namespace
