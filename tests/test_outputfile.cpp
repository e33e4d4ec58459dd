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
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opens in binary mode, so the text is compared byte for byte. A missing file gives the same empty
// string as an empty one.
std::string text_of(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// when this returns. An existing file is truncated first.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Sorted, because a directory iterator promises no order. Names starting with a dot are included
// and only "." and ".." are left out, so a leftover temporary shows up in every comparison with an
// expected list.
std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Calling rfind with position 0 can match only at the start, so this is a prefix test.
bool temporary(const std::string& name) { return name.rfind(".nerivo-", 0) == 0; }

// Tests use relative names and compare the whole listing of ".", so the scratch directory has to
// be the working directory and start out empty in each test.
class Output : public testing::Test {
protected:
    void SetUp() override
    {
        // Made here rather than in a constructor because ASSERT needs a void function; when it
        // fails, the test body is not run.
        scratch = std::make_unique<ScratchDir>("outputfile", true);
        ASSERT_TRUE(scratch->made());
    }
    void TearDown() override { scratch.reset(); }
    std::unique_ptr<ScratchDir> scratch;
};

TEST_F(Output, FileIsPutInPlaceWholeOnlyAtTheEndAndKeepsThePermissions)
{
    put("list", "old\n");
    // With the common umask 022 a new file would get 0640 neither by default (0644) nor from
    // mkstemp (0600), so finding 0640 at the end means it was taken from the old file.
    ASSERT_EQ(chmod("list", 0640), 0);
    {
        OutputFile f("list");
        ASSERT_TRUE(f.is_open());
        // Without the flush the line could still sit in the stream's buffer and the temporary
        // would read as empty below.
        f.out() << "new line 1\n" << std::flush;
        // While it is written, the old file stands and the new text is in a
        // temporary beside it.
        EXPECT_EQ(text_of("list"), "old\n");
        // A dot sorts before a letter, so the temporary is names[0] and "list" is names[1].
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
    // The mask drops the file-type bits of st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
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
        // The previous kind may have been a directory, which a plain remove would not clear if
        // filled; for a link, the link itself goes and not what it names.
        fs::remove_all("target");
        c.make("target");
        // A non-blocking open for reading returns at once even with no writer. The reader must
        // exist before OutputFile looks at the pipe, so that any byte written to it could be seen
        // here.
        const int reader = c.kind == std::string("a named pipe") ? open("target", O_RDONLY | O_NONBLOCK) : -1;
        OutputFile f("target");
        EXPECT_EQ(f.status(), OutputFile::not_regular);
        EXPECT_STREQ(f.kind(), c.kind);
        EXPECT_EQ(f.why(), std::string("it is ") + c.kind + ", not a regular file");
        // Writing to the stream of a refused target must be harmless: the text goes nowhere and
        // put_in_place reports false.
        f.out() << "text";
        EXPECT_FALSE(f.put_in_place());
        EXPECT_EQ(entries("."), std::vector<std::string>({"target"}));
        if (reader >= 0) {
            char b;
            // Zero is end of file: no byte is waiting and no writer holds the pipe open. A written
            // byte would give 1, a writer still open -1.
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
    // Link targets are resolved from the directory of the link, so both lead from a/ to b/. The
    // second names a file that does not exist yet and that placing has to create.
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
    // The killed round comes last because it may leave its temporary behind, which would upset the
    // listing checked in the other round.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed at the limit" : "writes fail at the limit");
        const ChildOutcome r = run_in_child(
            [] {
                OutputFile f("stats");
                // The lines add up to 70 + 720 + 8100 = 8890 bytes, well past the limit of 4096,
                // so the write breaks off in the middle of the file.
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

// sets/ made anew, with a set at 1 and a dangling link at 2: the first free
// number is 3.
void fresh_sets()
{
    fs::remove_all("sets");
    fs::create_directory("sets");
    put("sets/1", "one\n");
    fs::create_symlink("nowhere", "sets/2");
}

// The ways a new numbered file takes its name on the file systems that give
// each of them, and what is left when the call that puts it at its number
// fails: never a file at that number, nor anything replaced. Wherever no lock
// can be had, a link or a rename that never replaces still takes a number.
TEST_F(Output, NumberedFileTakesTheFirstNumberAtWhichNothingStands)
{
    struct Case {
        const char* what;
        // The stand-ins; nullptr: the system's own call.
        int (*link)(const char*, const char*);
        int (*renameat2)(int, const char*, int, const char*, unsigned);
        int (*flock)(int, int);
        int (*record_lock)(int, int, struct flock*);
        int (*rename)(const char*, const char*);
        bool renames;       // whether the exclusive rename is asked
        int first, second;  // the numbers taken, -1: not placed
        const char* why;    // why, when not placed
    };
    const std::string neither =
        "numbers are taken under a lock on this file system, which makes neither hard links nor renames that never "
        "replace, and sets/.lock cannot be locked";
    const std::string nolock = neither + ": this file system has no flock, and its record locks fail (No locks available)",
                      lockfails = neither + " (Input/output error)";
    const Case cases[] = {
        {"hard links", nullptr, nullptr, nullptr, nullptr, nullptr, false, 4, 6, nullptr},
        {"no hard links: a rename that never replaces", link_not_permitted, rename_counted, nullptr, nullptr, nullptr,
         true, 4, 6, nullptr},
        {"neither: a rename under the lock", link_not_supported, rename_invalid, nullptr, nullptr, nullptr, true, 4, 6,
         nullptr},
        {"neither, nor flock: under a record lock", link_not_permitted, rename_invalid, flock_invalid, nullptr,
         nullptr, true, 4, 6, nullptr},
        {"neither, nor flock, on a kernel with record locks of processes only", link_not_permitted, rename_invalid,
         flock_invalid, record_lock_of_process_only, nullptr, true, 4, 6, nullptr},
        {"no lock at all, but hard links", nullptr, nullptr, flock_invalid, record_lock_none, nullptr, false, 4, 6,
         nullptr},
        {"no lock at all, but a rename that never replaces", link_not_permitted, rename_counted, flock_invalid,
         record_lock_none, nullptr, true, 4, 6, nullptr},
        {"no lock at all, nor links, nor a rename that never replaces: refused", link_not_permitted, rename_invalid,
         flock_invalid, record_lock_none, nullptr, true, -1, -1, nolock.c_str()},
        {"a lock that fails otherwise: refused, not taken by a record lock", link_not_permitted, rename_invalid,
         flock_failing, nullptr, nullptr, true, -1, -1, lockfails.c_str()},
        {"a disk that fails to link", link_failing, rename_counted, nullptr, nullptr, nullptr, false, -1, -1,
         "Input/output error"},
        {"the rename that never replaces fails", link_not_permitted, rename_exclusive_failing, nullptr, nullptr,
         nullptr, false, -1, -1, "Input/output error"},
        {"the rename onto the free number fails under the lock", link_not_permitted, rename_invalid, nullptr, nullptr,
         rename_failing, true, -1, -1, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_sets();
        fs::create_directory("sets/3");
        ASSERT_EQ(mkfifo("sets/5", 0600), 0);
        const RealPlacementCalls afterwards;
        if (c.link) placement_calls.link = c.link;
        if (c.renameat2) placement_calls.renameat2 = c.renameat2;
        if (c.flock) placement_calls.flock = c.flock;
        if (c.record_lock) placement_calls.record_lock = c.record_lock;
        if (c.rename) placement_calls.rename = c.rename;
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
        // The lock file is made once and left for the next run; nothing
        // counts it as a set.
        std::vector<std::string> names = {".lock", "1", "2", "3", "5"};
        if (c.why) {
            EXPECT_EQ(a.why(), c.why);
            EXPECT_EQ(b.why(), c.why);
        } else {
            EXPECT_EQ(text_of("sets/4"), "set a\nwhole\n");
            EXPECT_EQ(text_of("sets/6"), "set b\nwhole\n");
            names = {".lock", "1", "2", "3", "4", "5", "6"};
        }
        EXPECT_EQ(text_of("sets/1"), "one\n");
        EXPECT_TRUE(fs::is_symlink("sets/2"));
        EXPECT_FALSE(fs::exists("sets/nowhere")) << "written through the link";
        EXPECT_TRUE(fs::is_directory("sets/3"));
        EXPECT_TRUE(fs::is_fifo("sets/5"));
        // No temporary is left behind.
        EXPECT_EQ(entries("sets"), names);
    }
}

// Only a regular file is taken as the lock: anything else there is said and
// left as it is, and the file is placed only by a call that never replaces.
TEST_F(Output, LockThatIsNotARegularFileIsNotTaken)
{
    struct Case {
        const char* what;
        void (*make)(const char* path);
        const char* kind;
    };
    const Case cases[] = {
        {"directory", [](const char* p) { fs::create_directory(p); }, "a directory"},
        {"named pipe", [](const char* p) { ASSERT_EQ(mkfifo(p, 0600), 0); }, "a named pipe"},
        {"link to a regular file", [](const char* p) { fs::create_symlink("../elsewhere", p); },
         "a symbolic link"},
        {"dangling link", [](const char* p) { fs::create_symlink("../nowhere", p); }, "a symbolic link"},
    };
    const RealPlacementCalls afterwards;
    put("elsewhere", "");
    for (const bool links : {false, true}) {
        placement_calls = links ? system_placement_calls() : without_link_and_exclusive_rename();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (links ? ", with hard links" : ""));
            fs::remove_all("sets");
            fs::create_directory("sets");
            c.make("sets/.lock");
            OutputFile f(OutputFile::NewIn{"sets/"});
            f.out() << "set\n";
            EXPECT_EQ(f.place_numbered(), links ? 1 : -1);
            if (links) {
                EXPECT_EQ(text_of("sets/1"), "set\n");
            } else {
                EXPECT_EQ(f.why(), std::string("numbers are taken under a lock on this file system, which makes "
                                               "neither hard links nor renames that never replace, and sets/.lock is ") +
                                       c.kind + ", not a regular file");
            }
            EXPECT_EQ(entries("sets"), links ? std::vector<std::string>({".lock", "1"})
                                             : std::vector<std::string>({".lock"}));
        }
    }
    EXPECT_EQ(text_of("elsewhere"), "");
    EXPECT_FALSE(fs::exists("nowhere"));
}

// A lock file that another user made, which this one may open for reading
// only: flock takes it; where the file system has no flock, the set is not
// saved, and the reason said is that a record lock needs the file open for
// writing. One that this user may not open at all is said as such.
TEST_F(Output, LockFileOfAnotherUserIsTakenByFlockAndOtherwiseTheReasonIsSaid)
{
    if (geteuid() != 0) GTEST_SKIP() << "the cases run as another user, which only root can become";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    ASSERT_EQ(chmod(".", 0755), 0);
    const std::string neither = "numbers are taken under a lock on this file system, which makes neither hard links "
                                "nor renames that never replace, and sets/.lock ";
    struct Case {
        const char* what;
        mode_t mode;             // of the lock file, which root owns
        int (*flock)(int, int);  // nullptr: the system's own
        int number;
        std::string why;
    };
    const Case cases[] = {
        {"open for reading only, flock", 0644, nullptr, 1, ""},
        {"open for reading only, no flock", 0644, flock_invalid, -1,
         neither + "cannot be locked: this file system has no flock, and a record lock needs the file open for "
                   "writing, which this user may not do"},
        {"not open to this user", 0600, nullptr, -1, neither + "cannot be opened (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("sets");
        fs::create_directory("sets");
        ASSERT_EQ(chown("sets", nobody, nogroup), 0);
        put("sets/.lock", "");
        ASSERT_EQ(chmod("sets/.lock", c.mode), 0);
        const ChildOutcome r = run_in_child(
            [&] {
                if (!become_user(nobody, nogroup)) _exit(3);
                placement_calls = without_link_and_exclusive_rename();
                if (c.flock) placement_calls.flock = c.flock;
                OutputFile f(OutputFile::NewIn{"sets/"});
                f.out() << "set\n";
                const int n = f.place_numbered();
                std::cout << n << (n < 0 ? " " + f.why() : "") << std::flush;
            },
            0, false);
        ASSERT_EQ(r.status, 0) << "the user could not be taken on";
        EXPECT_EQ(r.out, std::to_string(c.number) + (c.number < 0 ? " " + c.why : ""));
        EXPECT_EQ(entries("sets"), c.number < 0 ? std::vector<std::string>({".lock"})
                                                : std::vector<std::string>({".lock", "1"}));
    }
}

// Once a file is in place, finishing or placing it again does nothing and
// says how it was placed.
TEST_F(Output, PlacedFileIsLeftAsItIsByAnotherCall)
{
    struct Case {
        const char* what;
        bool numbered;  // placed by place_numbered, else by put_in_place
        int again;      // 0 finish, 1 put_in_place, 2 place_numbered
        int answer;     // true/false, or the number
    };
    const Case cases[] = {
        {"finish after put_in_place", false, 0, true},
        {"put_in_place after put_in_place", false, 1, true},
        {"place_numbered after put_in_place", false, 2, -1},
        {"finish after place_numbered", true, 0, true},
        {"put_in_place after place_numbered", true, 1, true},
        {"place_numbered after place_numbered", true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("sets");
        fs::create_directory("sets");
        std::unique_ptr<OutputFile> f = c.numbered ? std::make_unique<OutputFile>(OutputFile::NewIn{"sets/"})
                                                   : std::make_unique<OutputFile>("sets/list");
        f->out() << "whole\n";
        ASSERT_EQ(c.numbered ? f->place_numbered() == 1 : f->put_in_place(), true);
        const std::vector<std::string> placed = entries("sets");
        f->out() << "more\n";
        const int answer = c.again == 0 ? f->finish() : c.again == 1 ? f->put_in_place() : f->place_numbered();
        EXPECT_EQ(answer, c.answer);
        if (answer == -1) {
            EXPECT_EQ(f->why(), "it is already in place as sets/list");
        }
        f.reset();
        EXPECT_EQ(entries("sets"), placed);
        EXPECT_EQ(text_of(c.numbered ? "sets/1" : "sets/list"), "whole\n");
    }
}

// The text of the k-th set of a writer: large enough to be written in many
// pieces, so that a reader would find a file that stood there while it was
// written only in part.
std::string set_text(int writer, int k)
{
    return "writer " + std::to_string(writer) + " set " + std::to_string(k) + "\n" + std::string(100000, 'x') +
           "\nend\n";
}

// A set's text as a message shows it: its first line, its size and whether
// it ends as a whole set does.
std::string described(const std::string& text)
{
    const bool whole = text.size() >= 5 && text.compare(text.size() - 5, 5, "\nend\n") == 0;
    return text.substr(0, text.find('\n')) + ", " + std::to_string(text.size()) + " bytes" + (whole ? "" : ", cut off");
}

// What a run that waits for the lock of sets/ says.
const std::string waits = "Another run working in sets/ holds its lock sets/.lock: waiting until it is released\n";

// Starts a child that saves count sets into sets/ as writer, taking its
// numbers by the calls given (by default as a file system without links and
// without an exclusive rename makes it do), once it has read a byte from
// start (when not -1). It prints a line "k n" for each set saved, besides
// what the saving says.
StartedChild start_saver(int writer, int count, int start,
                         const PlacementCalls& calls = without_link_and_exclusive_rename())
{
    return start_child([=] {
        placement_calls = calls;
        char b;
        if (start >= 0) (void)read(start, &b, 1);
        for (int k = 0; k < count; k++) {
            OutputFile f(OutputFile::NewIn{"sets/"});
            f.out() << set_text(writer, k);
            const int n = f.place_numbered();
            std::cout << k << " " << n << std::endl;
        }
    });
}

// The calls of start_saver with the hook and patience given.
PlacementCalls plain_rename(void (*hook)(const char*), double patience)
{
    PlacementCalls calls = without_link_and_exclusive_rename();
    calls.number_found = hook;
    calls.patience = patience;
    return calls;
}

bool numbered(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where the numbers are taken under the lock, two runs saving at once never
// take one number, and a reader looking at the directory all the while never
// finds a numbered file that is not a whole set.
TEST_F(Output, RunsSavingAtOnceUnderTheLockTakeNumbersOfTheirOwnAndNoSetIsSeenUnwritten)
{
    fs::create_directory("sets");
    const int count = 40;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const StartedChild savers[2] = {start_saver(0, count, start[0]), start_saver(1, count, start[0])};
    close(start[0]);
    ASSERT_GT(savers[0].pid, 0);
    ASSERT_GT(savers[1].pid, 0);
    ASSERT_EQ(write(start[1], "go", 2), 2);  // both begin
    close(start[1]);

    // The reader looks until both have ended (or for a bounded number of
    // looks); the verdict does not depend on how many looks it made.
    std::vector<std::string> unwritten;
    for (int look = 0; look < 200000 && unwritten.empty(); look++) {
        int alive = 0;
        for (const StartedChild& s : savers) {
            siginfo_t info{};
            alive += waitid(P_PID, s.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        }
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("sets", ec)) {
            const std::string name = e.path().filename().string();
            if (!numbered(name)) continue;
            const std::string text = described(text_of(e.path()));
            if (text.find(", cut off") != std::string::npos) unwritten.push_back(name + ": " + text);
        }
        if (alive == 0) break;
    }
    EXPECT_EQ(unwritten, std::vector<std::string>{});

    std::vector<int> taken;
    for (int writer = 0; writer < 2; writer++) {
        const ChildOutcome r = finish_child(savers[writer]);
        EXPECT_TRUE(r.exited && r.status == 0) << r.status;
        std::istringstream said(r.out);
        int sets = 0;
        for (std::string line; std::getline(said, line);) {
            // A run kept waiting for a while by the other says so.
            if (line + "\n" == waits) continue;
            std::istringstream kn(line);
            int k = 0, n = 0;
            ASSERT_TRUE(kn >> k >> n) << line;
            sets++;
            taken.push_back(n);
            EXPECT_EQ(described(text_of("sets/" + std::to_string(n))), described(set_text(writer, k))) << "sets/" << n;
        }
        EXPECT_EQ(sets, count);
    }
    std::sort(taken.begin(), taken.end());
    std::vector<int> expected(2 * count);
    for (int i = 0; i < 2 * count; i++) expected[i] = i + 1;
    EXPECT_EQ(taken, expected);
}

// The pipes by which a run held while it takes its number says the number it
// found (stopped_at), and by which it is let go on (go_on).
int stopped_at = -1, go_on = -1;

// Holds the run at the first number it finds, until it is let go on.
void hold_at_first_number(const char* name)
{
    static bool held = false;
    if (held) return;
    held = true;
    const std::string line = std::string(name) + "\n";
    (void)write(stopped_at, line.data(), line.size());
    char b;
    (void)read(go_on, &b, 1);
}

// A run held while it takes its number: started, and found holding the lock
// at its number. A run still held when the test ends is killed.
struct Holder {
    StartedChild run;
    int stopped = -1, go = -1;  // the test's ends of the two pipes
    bool ended = false;

    Holder(int writer, const PlacementCalls& calls)
    {
        int stop[2], let_go[2];
        if (pipe(stop) != 0 || pipe(let_go) != 0) return;
        stopped_at = stop[1];
        go_on = let_go[0];
        run = start_saver(writer, 1, -1, calls);
        close(stop[1]);
        close(let_go[0]);
        stopped = stop[0];
        go = let_go[1];
    }
    // The number at which it is held.
    std::string found()
    {
        std::string name;
        char c;
        while (read(stopped, &c, 1) == 1 && c != '\n') name += c;
        return name;
    }
    void let_go() { (void)write(go, "g", 1); }
    ChildOutcome finish()
    {
        ended = true;
        return finish_child(run);
    }
    ~Holder()
    {
        if (!ended && run.pid > 0) {
            kill(run.pid, SIGKILL);
            finish();
        }
        close(stopped);
        close(go);
    }
};

// A run that comes to take its number while another holds the lock of the
// directory, whatever its own way of taking numbers: it waits for the lock
// and says so, and is let in when the holder is done or is killed. A holder
// killed while it holds the lock and has found its number leaves nothing at
// that number, which the waiting run then takes. A lock file removed while a
// run holds it lets the next run take a new lock at once; the holder, let go
// on, finds the lock file replaced, takes the lock again and its number anew.
TEST_F(Output, RunThatComesWhileAnotherHoldsTheLockWaitsForItAndNoNumberIsTakenTwice)
{
    PlacementCalls links = system_placement_calls(), exclusive = system_placement_calls();
    exclusive.link = link_not_permitted;
    links.patience = exclusive.patience = 0;
    struct Case {
        const char* what;
        PlacementCalls second;  // how the second run takes its number
        bool lock_removed;      // sets/.lock is removed while the holder holds it
        bool holder_killed;     // else let go on once the second waits or has ended
        std::string says;       // what the second says
        int holder_took, second_took;
    };
    const Case cases[] = {
        {"a run that links", links, false, false, waits + "0 4\n", 3, 4},
        {"a run that renames exclusively", exclusive, false, false, waits + "0 4\n", 3, 4},
        {"a run that renames, the holder killed", plain_rename(nullptr, 0), false, true, waits + "0 3\n", -1, 3},
        {"the lock file removed while it is held", plain_rename(nullptr, 0), true, false, "0 3\n", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_sets();
        Holder holder(0, plain_rename(hold_at_first_number, 1));
        ASSERT_GT(holder.run.pid, 0);
        ASSERT_EQ(holder.found(), "sets/3") << "the run did not stop while taking its number";
        // While it is held there, nothing stands at its number.
        struct stat st;
        EXPECT_NE(lstat("sets/3", &st), 0) << "sets/3 stands before its set is there";
        if (c.lock_removed) {
            ASSERT_EQ(unlink("sets/.lock"), 0);
        }

        const StartedChild second = start_saver(1, 1, -1, c.second);
        ASSERT_GT(second.pid, 0);
        // The second run has said that it waits, or has ended.
        std::string said = read_until(second, waits);
        if (c.holder_killed) {
            ASSERT_EQ(kill(holder.run.pid, SIGKILL), 0);
        } else {
            holder.let_go();
        }
        const ChildOutcome held = holder.finish(), r = finish_child(second);
        said += r.out;
        EXPECT_EQ(said, c.says);
        EXPECT_TRUE(r.exited && r.status == 0) << r.status;
        if (c.holder_killed) {
            EXPECT_EQ(held.signal, SIGKILL);
        } else {
            EXPECT_EQ(held.out, "0 " + std::to_string(c.holder_took) + "\n");
            EXPECT_EQ(described(text_of("sets/" + std::to_string(c.holder_took))), described(set_text(0, 0)));
        }
        EXPECT_EQ(described(text_of("sets/" + std::to_string(c.second_took))), described(set_text(1, 0)));
        EXPECT_EQ(text_of("sets/1"), "one\n");
        // A killed run's temporary may stay; it never looks like a set.
        std::vector<std::string> sets;
        for (const std::string& name : entries("sets"))
            if (numbered(name)) sets.push_back(name);
        EXPECT_EQ(sets, c.holder_killed ? std::vector<std::string>({"1", "2", "3"})
                                        : std::vector<std::string>({"1", "2", "3", "4"}));
    }
}

// A run that says on its standard output each time it waits for a lock, and
// each number it finds under the lock.
int flock_saying_when_it_waits(int fd, int operation)
{
    if ((operation & LOCK_NB) == 0) (void)write(STDOUT_FILENO, "blocks\n", 7);
    return ::flock(fd, operation);
}
void say_found(const char* name)
{
    const std::string line = "found " + std::string(name) + "\n";
    (void)write(STDOUT_FILENO, line.data(), line.size());
}

// A lock file replaced while a run waits on it: the run, let in when the
// holder of the old file dies, finds that the name names another file, whose
// lock a third run holds, and waits for that lock before it looks for a
// number.
TEST_F(Output, RunLetInOnALockFileThatWasReplacedWaitsForTheLockOfTheNewOne)
{
    fs::create_directory("sets");
    Holder first(0, plain_rename(hold_at_first_number, 1));
    ASSERT_GT(first.run.pid, 0);
    ASSERT_EQ(first.found(), "sets/1");
    PlacementCalls calls = plain_rename(say_found, 0);
    calls.flock = flock_saying_when_it_waits;
    const StartedChild waiting = start_saver(1, 1, -1, calls);
    ASSERT_GT(waiting.pid, 0);
    EXPECT_EQ(read_until(waiting, waits + "blocks\n"), waits + "blocks\n");

    ASSERT_EQ(unlink("sets/.lock"), 0);
    Holder third(2, plain_rename(hold_at_first_number, 1));
    ASSERT_GT(third.run.pid, 0);
    ASSERT_EQ(third.found(), "sets/1");
    ASSERT_EQ(kill(first.run.pid, SIGKILL), 0);
    // Let in on the old file, the run waits again, now for the new one; it
    // has said that it waits and does not say it again.
    EXPECT_EQ(read_until(waiting, "\n"), "blocks\n");
    third.let_go();
    EXPECT_EQ(third.finish().out, "0 1\n");
    EXPECT_EQ(finish_child(waiting).out, "found sets/2\n0 2\n");
    EXPECT_EQ(first.finish().signal, SIGKILL);
    EXPECT_EQ(described(text_of("sets/1")), described(set_text(2, 0)));
    EXPECT_EQ(described(text_of("sets/2")), described(set_text(1, 0)));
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
            // The file holds 13 + 14 = 27 bytes and this line has 30, so only 13 of them fit under
            // the limit of 40. Those have to be removed again for the file to read as before.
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
