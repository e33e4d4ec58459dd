// The writing of files: whole or absent, only over a regular file its user may
// write, never blocking, and the numbered placement of a new parameter set,
// also on file systems that make no hard links.
#include "outputfile.h"

#include "child_run.h"
#include "not_regular.h"
#include "placement_calls.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool temporary(const std::string& name) { return name.rfind(".nerivo-", 0) == 0; }

class Output : public testing::Test {
protected:
    void SetUp() override
    {
        scratch = std::make_unique<ScratchDir>("outputfile", true);
        ASSERT_TRUE(scratch->made());
    }
    void TearDown() override { scratch.reset(); }
    std::unique_ptr<ScratchDir> scratch;
};

TEST_F(Output, FileIsPutInPlaceWholeOnlyAtTheEndAndKeepsThePermissions)
{
    put("list", "old\n");
    ASSERT_EQ(chmod("list", 0640), 0);
    {
        OutputFile f("list");
        ASSERT_TRUE(f.is_open());
        f.out() << "new line 1\n" << std::flush;
        // While it is written, the old file stands and the new text is in a
        // temporary beside it.
        EXPECT_EQ(text_of("list"), "old\n");
        const std::vector<std::string> names = entries(".");
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(temporary(names[0])) << names[0];
        EXPECT_EQ(text_of(names[0]), "new line 1\n");
        f.out() << "new line 2\n";
        EXPECT_TRUE(f.put_in_place());
    }
    EXPECT_EQ(text_of("list"), "new line 1\nnew line 2\n");
    EXPECT_EQ(entries("."), std::vector<std::string>({"list"}));
    struct stat st;
    ASSERT_EQ(stat("list", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A file dropped without being put in place leaves nothing.
    {
        OutputFile f("other");
        f.out() << "never placed\n";
    }
    EXPECT_EQ(entries("."), std::vector<std::string>({"list"}));
}

// An existing file replaced by a user: only when that user could open it for
// writing, as writing it in place would need, and then with its mode, and its
// owner and group as far as that user may give them.
TEST_F(Output, FileIsReplacedOnlyWhenItsUserMayWriteItAndKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "the cases run as other users, which only root can become";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534, users = 100;
    // The directory belongs to nobody, who may therefore make the temporary
    // there and rename it over any file in it.
    ASSERT_EQ(chmod(".", 0755), 0);
    fs::create_directory("d");
    ASSERT_EQ(chown("d", nobody, nogroup), 0);

    struct Case {
        const char* what;
        uid_t user;  // who writes: nobody (in nogroup and users) or root
        uid_t owner;
        gid_t group;
        mode_t mode;
        const char* why;  // the reason it is refused, or nullptr: replaced
        uid_t owner_after;
        gid_t group_after;
    };
    const Case cases[] = {
        {"own file without write permission", nobody, nobody, nogroup, 0444, "Permission denied", nobody, nogroup},
        {"another user's file", nobody, 0, 0, 0644, "Permission denied", 0, 0},
        {"root and a file without write permission", 0, nobody, nogroup, 0444, nullptr, nobody, nogroup},
        // A change of owner clears the set-id bits: the mode comes after it.
        {"root and another user's set-id program", 0, nobody, nogroup, 06755, nullptr, nobody, nogroup},
        {"a member of the file's group", nobody, 0, users, 0664, nullptr, nobody, users},
        {"a user who may give neither owner nor group", nobody, 0, 0, 0666, nullptr, nobody, nogroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("d/file", "old\n");
        ASSERT_EQ(chown("d/file", c.owner, c.group), 0);
        ASSERT_EQ(chmod("d/file", c.mode), 0);
        const ChildOutcome r = run_in_child(
            [&] {
                if (c.user != 0 && !become_user(c.user, nogroup, {nogroup, users})) _exit(3);
                OutputFile f("d/file");
                f.out() << "new\n";
                const bool placed = f.put_in_place();
                std::cout << placed << (placed ? "" : " " + f.why()) << std::flush;
            },
            0, false);
        ASSERT_EQ(r.status, 0) << "the user could not be taken on";
        EXPECT_EQ(r.out, c.why ? std::string("0 ") + c.why : "1");
        EXPECT_EQ(text_of("d/file"), c.why ? "old\n" : "new\n");
        struct stat st;
        ASSERT_EQ(stat("d/file", &st), 0);
        EXPECT_EQ(st.st_uid, c.owner_after);
        EXPECT_EQ(st.st_gid, c.group_after);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(entries("d"), std::vector<std::string>({"file"}));
    }
}

TEST_F(Output, WhatIsNotARegularFileIsNeverReplacedNorOpened)
{
    for (const NotRegular& c : not_regular_kinds()) {
        SCOPED_TRACE(c.what);
        fs::remove_all("target");
        c.make("target");
        const int reader = c.kind == std::string("a named pipe") ? open("target", O_RDONLY | O_NONBLOCK) : -1;
        OutputFile f("target");
        EXPECT_EQ(f.status(), OutputFile::not_regular);
        EXPECT_STREQ(f.kind(), c.kind);
        EXPECT_EQ(f.why(), std::string("it is ") + c.kind + ", not a regular file");
        f.out() << "text";
        EXPECT_FALSE(f.put_in_place());
        EXPECT_EQ(entries("."), std::vector<std::string>({"target"}));
        if (reader >= 0) {
            char b;
            EXPECT_EQ(read(reader, &b, 1), 0) << "the pipe was written to";
            close(reader);
        }
    }
}

TEST_F(Output, LinkIsFollowedToTheFileItNamesAndStays)
{
    fs::create_directories("a");
    fs::create_directories("b");
    put("b/file", "old\n");
    fs::create_symlink("../b/file", "a/link");
    fs::create_symlink("../b/new", "a/dangling");
    for (const char* link : {"a/link", "a/dangling"}) {
        SCOPED_TRACE(link);
        OutputFile f(link);
        ASSERT_TRUE(f.is_open());
        f.out() << link << "\n" << std::flush;
        // The temporary lies beside the file the link names, so that the
        // rename stays within one directory.
        int temporaries = 0;
        for (const std::string& n : entries("b")) temporaries += temporary(n);
        EXPECT_EQ(temporaries, 1);
        EXPECT_TRUE(f.put_in_place());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(text_of(link), std::string(link) + "\n");
    }
    EXPECT_EQ(entries("b"), std::vector<std::string>({"file", "new"}));
}

TEST_F(Output, FileThatCannotBeWrittenInFullLeavesTheTargetAsItWas)
{
    put("stats", "whole old file\n");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed at the limit" : "writes fail at the limit");
        const ChildOutcome r = run_in_child(
            [] {
                OutputFile f("stats");
                for (int i = 0; i < 1000; i++) f.out() << "line " << i << "\n";
                const bool placed = f.put_in_place();
                std::cout << placed << " " << f.why() << std::flush;
            },
            4096, killed);
        if (killed) {
            EXPECT_EQ(r.signal, SIGXFSZ);
        } else {
            EXPECT_EQ(r.out, "0 File too large");
            EXPECT_EQ(entries("."), std::vector<std::string>({"stats"}));
        }
        EXPECT_EQ(text_of("stats"), "whole old file\n");
    }
}

TEST_F(Output, MissingDirectoryIsSaid)
{
    OutputFile f("none/file");
    EXPECT_EQ(f.status(), OutputFile::cannot_create);
    EXPECT_EQ(f.why(), "No such file or directory");
    EXPECT_FALSE(f.put_in_place());
    EXPECT_FALSE(fs::exists("none"));
}

TEST_F(Output, NumberedFileTakesTheFirstNumberAtWhichNothingStands)
{
    struct Case {
        const char* what;
        int (*link)(const char*, const char*);
        int (*rename)(int, const char*, int, const char*, unsigned);
        bool renames;       // whether the rename is asked
        int first, second;  // the numbers taken, -1: not placed
        const char* why;    // why, when not placed
    };
    const Case cases[] = {
        {"hard links", ::link, ::renameat2, false, 4, 6, nullptr},
        {"no hard links: a rename that never replaces", link_not_permitted, rename_counted, true, 4, 6, nullptr},
        {"neither: an exclusive creation", link_not_supported, rename_invalid, true, 4, 6, nullptr},
        {"a disk that fails", link_failing, rename_counted, false, -1, -1, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("sets");
        fs::create_directory("sets");
        put("sets/1", "one\n");
        fs::create_symlink("nowhere", "sets/2");
        fs::create_directory("sets/3");
        ASSERT_EQ(mkfifo("sets/5", 0600), 0);
        const RealPlacementCalls afterwards;
        link_call = c.link;
        renameat2_call = c.rename;
        renames_asked = 0;
        // Two sets written at once: the first placed takes 4, the other the
        // next free number, never the same one.
        OutputFile a(OutputFile::NewIn{"sets/"}), b(OutputFile::NewIn{"sets/"});
        ASSERT_TRUE(a.is_open());
        ASSERT_TRUE(b.is_open());
        a.out() << "set a\nwhole\n";
        b.out() << "set b\nwhole\n";
        EXPECT_EQ(a.place_numbered(), c.first);
        EXPECT_EQ(b.place_numbered(), c.second);
        EXPECT_EQ(renames_asked > 0, c.renames);
        std::vector<std::string> names = {"1", "2", "3", "5"};
        if (c.why) {
            EXPECT_EQ(a.why(), c.why);
        } else {
            EXPECT_EQ(text_of("sets/4"), "set a\nwhole\n");
            EXPECT_EQ(text_of("sets/6"), "set b\nwhole\n");
            names = {"1", "2", "3", "4", "5", "6"};
        }
        EXPECT_EQ(text_of("sets/1"), "one\n");
        EXPECT_TRUE(fs::is_symlink("sets/2"));
        EXPECT_FALSE(fs::exists("sets/nowhere")) << "written through the link";
        EXPECT_TRUE(fs::is_fifo("sets/5"));
        // No temporary is left behind.
        EXPECT_EQ(entries("sets"), names);
    }
}

TEST_F(Output, LineIsAppendedWholeOrNotAtAll)
{
    std::string why;
    EXPECT_TRUE(append_line("scan", "1 1.1 2 10 1\n", why));
    EXPECT_TRUE(append_line("scan", "2 1.21 3 11 2\n", why));
    EXPECT_EQ(text_of("scan"), "1 1.1 2 10 1\n2 1.21 3 11 2\n");

    // A line that would pass the size limit is cut off again.
    const ChildOutcome r = run_in_child(
        [] {
            std::string why;
            std::cout << append_line("scan", "3 1.331 4 14 5 and more words\n", why) << " " << why << std::flush;
        },
        40, false);
    EXPECT_EQ(r.out, "0 File too large");
    EXPECT_EQ(text_of("scan"), "1 1.1 2 10 1\n2 1.21 3 11 2\n");

    EXPECT_FALSE(append_line("none/scan", "1\n", why));
    EXPECT_EQ(why, "No such file or directory");

    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(append_line("pipe", "1\n", why));
    EXPECT_EQ(why, "it is a named pipe, not a regular file");
    char b;
    EXPECT_EQ(read(reader, &b, 1), 0) << "the pipe was written to";
    close(reader);
}

}  // namespace
