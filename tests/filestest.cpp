// Files written whole under a new name of their own and then named: what has the name before, what
// is left after a failure, the permissions, and the links followed to find where a file belongs.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "pc/files.h"
#include "tests/disklimit.h"
#include "tests/spawn.h"

namespace {

namespace fs = std::filesystem;

// Tests pc::NewFile, pc::writewhole, pc::istemporaryof and pc::linkend against a real folder. Each
// test gets a folder of its own, which path, put and names work in, so the complete list of names
// shows both what was made and what was left over. A NewFile is opened, filled through its stdio
// stream and then kept under its name or dropped by its destructor. Inner blocks therefore decide
// when a file is finished, and folders are mostly compared after them.
class Files : public ::testing::Test {
protected:
    void SetUp() override { folder = makefolder("tumblix-files"); }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void put(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next step looks at it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::set<std::string> names() const
    {
        // Directory order is unspecified; a set makes two listings comparable. Links are listed by
        // their own names, even when they lead nowhere.
        std::set<std::string> all;
        for (const auto& entry : fs::directory_iterator(folder)) {
            all.insert(entry.path().filename().string());
        }
        return all;
    }
    static bool write(pc::NewFile& file, const std::string& bytes)
    {
        // With an item size of 1, fwrite returns bytes. A full count may only mean that stdio's
        // buffer took them, so a disk error can still come later.
        return file.file() != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.file()) == bytes.size();
    }

    fs::path folder;
};

TEST_F(Files, ANewFileTakesItsNameAsAskedAndLeavesNothingElse)
{
    enum class There { nothing, file, link, danglinglink };
    struct Case {
        const char* what;
        There there;
        pc::NewFile::Replace replace;
        bool kept;
    };
    const Case cases[] = {
        {"nothing there", There::nothing, pc::NewFile::Replace::no, true},
        {"a file replaced", There::file, pc::NewFile::Replace::yes, true},
        {"a file kept", There::file, pc::NewFile::Replace::no, false},
        {"a link replaced, not written through", There::link, pc::NewFile::Replace::yes, true},
        {"a link kept", There::link, pc::NewFile::Replace::no, false},
        {"a link to nothing kept", There::danglinglink, pc::NewFile::Replace::no, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so each starts by emptying it.
        fs::remove_all(folder);
        fs::create_directory(folder);
        put("target", "mine");
        std::set<std::string> before = {"target"};
        if (c.there == There::file) {
            put("name", "old");
        } else if (c.there == There::link) {
            fs::create_symlink("target", folder / "name");
        } else if (c.there == There::danglinglink) {
            fs::create_symlink("nowhere", folder / "name");
        }
        if (c.there != There::nothing) {
            before.insert("name");
        }
        {
            pc::NewFile file(path("name"));
            ASSERT_TRUE(write(file, "new"));
            EXPECT_EQ(names().size(), before.size() + 1) << "written under a name of its own meanwhile";
            // Successful calls need not clear errno, so it is zeroed for the check that keeping
            // leaves it at 0.
            errno = 0;
            EXPECT_EQ(file.keep(c.replace), c.kept);
            EXPECT_EQ(errno, c.kept ? 0 : EEXIST);
        }
        // Every case ends with this name present, whether new or old; inserting it again where it
        // already stood changes nothing.
        before.insert("name");
        EXPECT_EQ(names(), before);
        EXPECT_EQ(readall(folder / "target"), "mine");
        if (c.kept) {
            EXPECT_FALSE(fs::is_symlink(folder / "name"));
            EXPECT_EQ(readall(folder / "name"), "new");
        } else if (c.there == There::file) {
            EXPECT_EQ(readall(folder / "name"), "old");
        }
    }
}

TEST_F(Files, WhatFailsOrIsNotKeptLeavesNothing)
{
    {
        pc::NewFile dropped(path("dropped"));
        ASSERT_TRUE(write(dropped, "half"));
    }
    {
        // Declared before the file, so the limit still holds while the file is destroyed.
        const DiskLimit full(3);
        pc::NewFile file(path("full"));
        // These 21 bytes fit in the stream's buffer, so the write succeeds and the limit of 3 is
        // only met when keep flushes them.
        ASSERT_TRUE(write(file, "more than three bytes"));
        EXPECT_FALSE(file.keep());
        EXPECT_EQ(errno, EFBIG);
    }
    // The callback's false fails the whole write, although its output went well.
    EXPECT_FALSE(pc::writewhole(path("refused"), [](std::FILE* file) {
        std::fputs("x", file);
        return false;
    }));
    EXPECT_TRUE(names().empty());

    pc::NewFile nowhere(path("missing/name"));
    EXPECT_EQ(nowhere.file(), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(nowhere.keep());
}

TEST_F(Files, PermissionsAreANewFilesOrTheOnesAsked)
{
    // The mask belongs to the whole process, so the old one is put back below. Under 027 an
    // ordinary 0666 becomes 0640, while 0604 would be cut to 0600 if the mask applied to it.
    const mode_t mask = umask(027);
    ASSERT_TRUE(pc::writewhole(path("usual"), [](std::FILE* file) { return std::fputs("x", file) >= 0; }));
    pc::NewFile asked(path("asked"));
    asked.permit(0604);
    asked.syncfirst();
    ASSERT_TRUE(write(asked, "x"));
    ASSERT_TRUE(asked.keep());
    umask(mask);
    struct stat status {};
    ASSERT_EQ(stat(path("usual").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(path("asked").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0604u);
}

TEST_F(Files, TemporaryNamesAreKnownByTheirFilesName)
{
    std::string made;
    {
        pc::NewFile file(path("TUMBLIX.SET"));
        ASSERT_NE(file.file(), nullptr);
        ASSERT_EQ(names().size(), 1u);
        made = *names().begin();
    }
    EXPECT_TRUE(pc::istemporaryof(made, "TUMBLIX.SET")) << made;
    // Near misses: no dots around the name, an empty, short or long ending, a hyphen in it,
    // another file's name, no leading dot.
    for (const char* other : {"TUMBLIX.SET", ".TUMBLIX.SET.", ".TUMBLIX.SET.abc", ".TUMBLIX.SET.abcdefg",
                              ".TUMBLIX.SET.abc-ef", ".TUMBLIX.HI.abcdef", "TUMBLIX.SET.abcdef"}) {
        EXPECT_FALSE(pc::istemporaryof(other, "TUMBLIX.SET")) << other;
    }
}

TEST_F(Files, LinksAreFollowedToWhereTheFileBelongs)
{
    fs::create_directory(folder / "other");
    fs::create_symlink("other/second", folder / "first");
    // Followed from first, this gives other/../third, hence the normalising below; third itself
    // need not exist.
    fs::create_symlink("../third", folder / "other" / "second"); // relative to its own folder
    fs::create_symlink("loop", folder / "loop");
    std::string end;
    ASSERT_TRUE(pc::linkend(path("first"), end));
    EXPECT_EQ(fs::path(end).lexically_normal(), folder / "third");
    ASSERT_TRUE(pc::linkend(path("plain"), end));
    EXPECT_EQ(end, path("plain"));
    EXPECT_FALSE(pc::linkend(path("loop"), end));
    EXPECT_EQ(errno, ELOOP);
}

} // namespace
