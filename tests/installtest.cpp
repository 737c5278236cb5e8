// `cmake --install` into a fresh prefix: every file where the desktop looks for it, the desktop
// entry, its AppStream description and the manual pages as their tools want them, the installed
// game finding its folder and its font; and the uninstall that takes it all away again.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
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

// What the build notes of an installation from it (the files and the folders it made), as it was
// before a test installed from the same build, and put back after: a player who installed from this
// build and ran the tests can still uninstall what they installed.
class KeptInstallRecords {
public:
    KeptInstallRecords()
    {
        for (const char* name : names) {
            const fs::path path = fs::path(TUMBLIX_BUILD) / name;
            kept.push_back(fs::exists(path) ? std::optional<std::string>(readall(path)) : std::nullopt);
        }
    }
    ~KeptInstallRecords()
    {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            const fs::path path = fs::path(TUMBLIX_BUILD) / names[i];
            if (kept[i]) {
                std::ofstream(path, std::ios::binary | std::ios::trunc) << *kept[i];
            } else {
                fs::remove(path);
            }
        }
    }
    KeptInstallRecords(const KeptInstallRecords&) = delete;
    KeptInstallRecords& operator=(const KeptInstallRecords&) = delete;

private:
    static constexpr const char* names[] = {"install_manifest.txt", "install_folders.txt"};
    std::vector<std::optional<std::string>> kept;
};

// One installation for all the cases, into a prefix with a blank in it as a user's may have.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        records = new KeptInstallRecords;
        root = new fs::path(makefolder("tumblix-install"));
        prefix = new fs::path(*root / "my games");
        installed = new Finished(
            runprogram({CMAKE_PROGRAM, "--install", TUMBLIX_BUILD, "--prefix", prefix->string()}, *root, {}, 120));
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*root);
        delete installed;
        delete prefix;
        delete root;
        delete records;
    }
    void SetUp() override { ASSERT_EQ(installed->status, 0) << installed->output << installed->errors; }

    static fs::path* root;
    static fs::path* prefix;
    static Finished* installed;
    static KeptInstallRecords* records;
};

fs::path* Installed::root = nullptr;
fs::path* Installed::prefix = nullptr;
Finished* Installed::installed = nullptr;
KeptInstallRecords* Installed::records = nullptr;

TEST_F(Installed, EveryFileIsInPlace)
{
    for (const char* program : {"bin/tumblix", "bin/tumblix-setup", "bin/tumblix-headless"}) {
        const fs::path path = *prefix / program;
        ASSERT_TRUE(fs::is_regular_file(path)) << program;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::others_exec, fs::perms::none) << program;
    }
    EXPECT_EQ(readall(*prefix / "share/tumblix/ALPHA.SET"), readall(fs::path(TUMBLIX_BUILD) / "ALPHA.SET"));
    for (const char* file : {"share/applications/tumblix.desktop", "share/metainfo/org.tumblix.tumblix.metainfo.xml",
                             "share/doc/tumblix/LICENSE", "share/doc/tumblix/NEWS"}) {
        EXPECT_TRUE(fs::is_regular_file(*prefix / file)) << file;
    }
    for (const char* page : {"tumblix.6", "tumblix-setup.6"}) {
        EXPECT_TRUE(fs::is_regular_file(*prefix / "share/man/man6" / page)) << page;
    }
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = readall(*prefix / "share/icons/hicolor" / name / "apps/tumblix.png");
        ASSERT_GE(png.size(), 26u) << name;
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        // IHDR: the width and height the folder is named for, 8 bits of red, green, blue and alpha.
        const std::string side = {0, 0, static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
        EXPECT_EQ(png.substr(16, 10), side + side + "\x08\x06") << name;
    }
}

TEST_F(Installed, DesktopEntryAndAppStreamDescriptionValidateAndStartTheInstalledGame)
{
    const fs::path entry = *prefix / "share/applications/tumblix.desktop";
    const Finished validated = runprogram({"/usr/bin/desktop-file-validate", entry.string()}, *root);
    EXPECT_EQ(validated.status, 0) << validated.output << validated.errors;
    EXPECT_EQ(validated.output + validated.errors, "");
    // Pedantic: hints and all, and without asking the network about the links.
    const fs::path metainfo = *prefix / "share/metainfo/org.tumblix.tumblix.metainfo.xml";
    const Finished described =
        runprogram({"/usr/bin/appstreamcli", "validate", "--no-net", "--pedantic", metainfo.string()}, *root);
    EXPECT_EQ(described.status, 0) << described.output << described.errors;

    const std::string text = readall(entry);
    // The blank in the prefix needs the program's path quoted.
    const std::string exec = "Exec=\"" + (*prefix / "bin/tumblix").string() + "\"";
    EXPECT_NE(text.find(exec + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Actions=keys;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Desktop Action keys]\nName=Set the Keys\n" + exec + " --keys\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=tumblix\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=TUMBLIX\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Categories=Game;BlocksGame;\n"), std::string::npos) << text;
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
    for (const char* program : {"tumblix", "tumblix-setup", "tumblix-headless"}) {
        const fs::path path = *prefix / "bin" / program;
        const Finished version = runprogram({path.string(), "--version"}, *root);
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_EQ(version.output, std::string(program) + " " TUMBLIX_VERSION "\n");
        const Finished help = runprogram({path.string(), "--help"}, *root);
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_NE(help.output.find("TUMBLIX.SET"), std::string::npos) << program;
        EXPECT_NE(help.output.find("--version"), std::string::npos) << program;
        const Finished wrong = runprogram({path.string(), "--bogus"}, *root);
        EXPECT_EQ(wrong.status, 2) << program;
        EXPECT_EQ(wrong.output, "") << program;
        // The mistake on its first line; the headless runner, a tool for scripts, gives its usage after it.
        const std::string first = wrong.errors.substr(0, wrong.errors.find('\n') + 1);
        EXPECT_TRUE(wrong.errors == first || std::string(program) == "tumblix-headless")
            << program << ": " << wrong.errors;
        EXPECT_NE(first.find("--bogus"), std::string::npos) << program;
        const std::string pointer = " (see " + std::string(program) + " --help)\n";
        EXPECT_EQ(first.substr(first.size() - std::min(first.size(), pointer.size())), pointer) << program;
    }
    const Finished stray = runprogram({(*prefix / "bin/tumblix").string(), "play"}, *root);
    EXPECT_EQ(stray.status, 2) << "the game takes no arguments";
}

// Started from the home folder, the game and its settings tool keep their files in one place of
// the player's, made for them alone, and leave the home folder and the files an older game left
// there as they are; --here works where it is started. Without a display the window cannot open,
// but by then the folder has been made and entered.
TEST_F(Installed, TheGameAndTheSettingsToolKeepTheirFilesInThePlayersOwnFolder)
{
    const fs::path game = *prefix / "bin/tumblix";
    const fs::path setup = *prefix / "bin/tumblix-setup";
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> variables; // beside HOME
        const char* folder;                 // from the home folder
    };
    const Case cases[] = {
        {"the game", {game.string()}, {}, ".local/share/tumblix"},
        {"the game, as older desktop entries start it", {game.string(), "--desktop"}, {}, ".local/share/tumblix"},
        {"a relative XDG_DATA_HOME", {game.string()}, {"XDG_DATA_HOME=data"}, ".local/share/tumblix"},
        {"an absolute XDG_DATA_HOME", {game.string()}, {"XDG_DATA_HOME=@/xdg"}, "xdg/tumblix"},
        {"the settings tool", {setup.string(), "key", "1", "turn", "w"}, {}, ".local/share/tumblix"},
    };
    const std::string older(34, 'o');
    for (const Case& c : cases) {
        const fs::path home = *root / "home";
        fs::remove_all(home);
        fs::create_directory(home);
        std::ofstream(home / "TUMBLIX.SET", std::ios::binary) << older;
        std::vector<std::string> variables = {"HOME=" + home.string()};
        for (std::string variable : c.variables) {
            if (const auto at = variable.find('@'); at != std::string::npos) {
                variable.replace(at, 1, home.string());
            }
            variables.push_back(variable);
        }
        const Finished ran =
            runprogram(c.words, home, environment({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_DATA_HOME"}, variables));
        const fs::path folder = home / c.folder;
        EXPECT_EQ(ran.status, c.words[0] == game.string() ? 1 : 0) << c.name << ": " << ran.errors;
        ASSERT_TRUE(fs::is_directory(folder)) << c.name;
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << c.name;
        EXPECT_EQ(readall(home / "TUMBLIX.SET"), older) << c.name << ": the older game's file stays as it was";
        EXPECT_NE(ran.errors.find("the game now keeps its files in " + folder.string() + "; TUMBLIX.SET in " +
                                  home.string() + " stays as it is (--here uses it)"),
                  std::string::npos)
            << c.name << ": " << ran.errors;
        std::vector<std::string> inhome;
        for (const auto& entry : fs::directory_iterator(home)) {
            inhome.push_back(entry.path().filename().string());
        }
        std::sort(inhome.begin(), inhome.end());
        std::vector<std::string> expected = {fs::path(c.folder).begin()->string(), "TUMBLIX.SET"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inhome, expected) << c.name << ": nothing else in the home";
        EXPECT_FALSE(fs::exists(folder / "ALPHA.SET")) << c.name << ": the installed font is read where it is";
        if (c.words[0] == setup.string()) {
            const std::string settings = readall(folder / "TUMBLIX.SET");
            ASSERT_EQ(settings.size(), 34u);
            EXPECT_EQ(settings[11], 'W') << "the tool changed the file the game reads";
        }

        // Once the folder is there it is used without a word, and --here plays where it is.
        const Finished again =
            runprogram(c.words, home, environment({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_DATA_HOME"}, variables));
        EXPECT_EQ(again.errors.find("now keeps its files"), std::string::npos) << c.name << ": " << again.errors;
        fs::remove_all(folder);
        std::vector<std::string> here = c.words;
        here.insert(here.begin() + 1, "--here");
        runprogram(here, home, environment({"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_DATA_HOME"}, variables));
        EXPECT_FALSE(fs::exists(folder)) << c.name << " --here";
    }
}

// The folder is the player's alone: one open to others is closed, once and with a word; one of
// another user is refused; nothing planted in it is written through; and a file where a folder
// should be, or a link to nothing, is named as the trouble.
TEST_F(Installed, DataFolderIsThePlayersAlone)
{
    const fs::path home = *root / "private";
    const fs::path folder = home / "xdg/tumblix";
    fs::create_directories(folder);
    const fs::path game = *prefix / "bin/tumblix";
    const auto play = [&](const fs::path& xdg) {
        return runprogram(
            {game.string(), "--desktop"}, home,
            environment({"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + xdg.string()}));
    };
    const std::string nodisplay = "tumblix: no display to open a window on";

    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::ofstream(home / "mine", std::ios::binary) << "the player's own";
    fs::create_symlink(home / "mine", folder / "ALPHA.SET.new");
    const Finished open = play(home / "xdg");
    EXPECT_EQ(open.errors.substr(0, open.errors.find('\n') + 1),
              "tumblix: " + folder.string() + " was open to other users (mode 0777); it is now yours alone (0700)\n");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(readall(home / "mine"), "the player's own");
    EXPECT_TRUE(fs::is_symlink(folder / "ALPHA.SET.new"));
    const Finished closed = play(home / "xdg");
    EXPECT_EQ(closed.errors.rfind(nodisplay, 0), 0u) << "said once: " << closed.errors;

    const fs::path file = home / "afile";
    std::ofstream(file) << "";
    const Finished notfolder = play(file);
    EXPECT_EQ(notfolder.status, 1);
    EXPECT_EQ(notfolder.errors, "tumblix: " + file.string() +
                                    " is not a folder, so the game cannot keep its files in " +
                                    (file / "tumblix").string() + "\n");
    fs::create_symlink(home / "gone", home / "deadlink");
    const Finished deadlink = play(home / "deadlink");
    EXPECT_EQ(deadlink.status, 1);
    EXPECT_EQ(deadlink.errors, "tumblix: " + (home / "deadlink").string() + " is a link to " +
                                   (home / "gone").string() +
                                   ", which is not there, so the game cannot keep its files in " +
                                   (home / "deadlink/tumblix").string() + "\n");

    if (chown(folder.c_str(), 54321, 54321) != 0) {
        GTEST_SKIP() << "no other user to give the folder to";
    }
    const Finished theirs = play(home / "xdg");
    EXPECT_EQ(theirs.status, 1);
    EXPECT_EQ(theirs.errors, "tumblix: " + folder.string() +
                                 " belongs to user number 54321, not to you; the game keeps its files only in a folder "
                                 "of yours: remove it or make it yours\n");
    EXPECT_FALSE(fs::exists(folder / "ALPHA.SET"));
}

// Everything under `folder`, files and folders alike, as paths from it.
std::set<std::string> tree(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries.insert(fs::relative(entry.path(), folder).string());
    }
    return entries;
}

// An installation into a prefix of its own, then the uninstall target: the manifest lists every
// file put in place, the desktop entry among them, and the uninstall leaves the prefix as it found
// it. A folder that was there before stays, and so does one that holds someone else's file.
TEST(Uninstall, RemovesEverythingTheInstallationPutInPlaceAndNothingElse)
{
    struct Case {
        const char* name;
        std::vector<std::string> before; // folders in the prefix before the installation
        std::vector<std::string> others; // files that are not the installation's, put in afterwards
        std::set<std::string> left;      // what is in the prefix after the uninstall
    };
    const Case cases[] = {
        {"an empty prefix", {}, {}, {}},
        {"a prefix with a bin folder and another program's desktop entry",
         {"bin"},
         {"share/applications/other.desktop"},
         {"bin", "share", "share/applications", "share/applications/other.desktop"}},
    };
    const KeptInstallRecords records;
    const fs::path root = makefolder("tumblix-uninstall");
    for (const Case& c : cases) {
        const fs::path prefix = root / "my prefix";
        fs::remove_all(prefix);
        fs::create_directory(prefix);
        for (const std::string& folder : c.before) {
            fs::create_directories(prefix / folder);
        }
        const Finished installed =
            runprogram({CMAKE_PROGRAM, "--install", TUMBLIX_BUILD, "--prefix", prefix.string()}, root, {}, 120);
        ASSERT_EQ(installed.status, 0) << c.name << ": " << installed.output << installed.errors;

        std::set<std::string> listed;
        std::istringstream manifest(readall(fs::path(TUMBLIX_BUILD) / "install_manifest.txt"));
        for (std::string line; std::getline(manifest, line);) {
            listed.insert(fs::relative(line, prefix).string());
        }
        EXPECT_EQ(listed.count("share/applications/tumblix.desktop"), 1u) << c.name;
        for (const std::string& entry : tree(prefix)) {
            if (!fs::is_directory(prefix / entry)) {
                EXPECT_EQ(listed.count(entry), 1u) << c.name << ": " << entry << " is not in the manifest";
            }
        }

        for (const std::string& file : c.others) {
            std::ofstream(prefix / file) << "someone else's\n";
        }
        const Finished removed = runprogram({CMAKE_PROGRAM, "--build", TUMBLIX_BUILD, "--target", "uninstall"}, root);
        EXPECT_EQ(removed.status, 0) << c.name << ": " << removed.output << removed.errors;
        EXPECT_EQ(tree(prefix), c.left) << c.name;
        for (const std::string& file : c.others) {
            EXPECT_EQ(readall(prefix / file), "someone else's\n") << c.name;
        }

        const Finished again = runprogram({CMAKE_PROGRAM, "--build", TUMBLIX_BUILD, "--target", "uninstall"}, root);
        EXPECT_NE(again.status, 0) << c.name << ": nothing is left to uninstall";
        EXPECT_NE((again.output + again.errors).find("nothing to uninstall"), std::string::npos)
            << c.name << ": " << again.output << again.errors;
    }
    fs::remove_all(root);
}

} // namespace
