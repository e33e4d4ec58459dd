// The parameter set and its file: writing, reading back, the line format, the
// numbering of new files and the refusal of malformed files.
#include "concentrations.h"
#include "console.h"
#include "fluxes.h"
#include "inputfile.h"
#include "parray.h"
#include "runstate.h"

#include "child_run.h"
#include "not_regular.h"
#include "placement_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A last line counts whether or not a newline ends it, and a missing file gives no lines. Tests
// therefore check the size before indexing, or use at(), and look for the final newline
// separately.
std::vector<std::string> file_lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    return lines;
}

// Reads the raw bytes, so carriage returns and the final newline stay visible, unlike in
// file_lines.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream closes on return, so a read that follows sees the whole text. No newline is added,
// which lets tests write files with any ending or none.
void put_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A valid 660-line parameter-set file written by hand, independent of
// Fit::write: parameter i is "q<i>" = i + 0.25, concentration j is "c<j>" =
// j + 0.5, flux j is "f<j>" = j + 0.75, fitted 5, 17, fit value 42.5.
std::vector<std::string> handmade_lines()
{
    std::vector<std::string> l;
    // std::to_string writes six decimals, so parameter 3 becomes "3) q3 3.250000", with single
    // spaces instead of the padded columns that Fit::write produces.
    const auto line = [](int i, const char* name, double v) {
        return std::to_string(i) + ") " + name + std::to_string(i) + " " + std::to_string(v);
    };
    for (int i = 0; i < nNV; i++) l.push_back(line(i, "q", i + 0.25));
    l.push_back("5 17 -1");
    l.push_back("hand made set");
    for (int j = 0; j < numx; j++) l.push_back(line(j, "c", j + 0.5));
    for (int j = 0; j < nflx; j++) l.push_back(line(j, "f", j + 0.75));
    l.push_back("42.5");
    return l;
}

// Every line gets its newline, the last one too; an empty vector gives an empty file.
std::string join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Everything Fit::read may change, for checking that a refused file changed nothing.
struct Snapshot {
    // Copies of the global arrays rather than references, so that a snapshot keeps the values of
    // its moment while later reads change the globals.
    std::vector<double> nv, x, f;
    std::vector<std::string> namepar, namex, namef;
    std::vector<int> par;
    std::string comment;
    double xi;
    int extraint;
    double extrareal;

    // The two arguments are the caller's variables for the trailing values, which are not globals
    // and have to be handed in at each snapshot.
    explicit Snapshot(int ei = 0, double er = 0)
        : nv(Problem.nv, Problem.nv + nNV), x(xx, xx + numx), f(flx, flx + nflx),
          namepar(Parray::namepar, Parray::namepar + nNV), namex(Parray::namex, Parray::namex + numx),
          namef(Parray::namef, Parray::namef + nflx), par(Parray::par, Parray::par + nNV),
          comment(Problem.comment), xi(Problem.xi), extraint(ei), extrareal(er)
    {
    }
    // Values are compared with ==, and a nan is unequal to itself, so the set in memory has to be
    // finite for two snapshots of it to be equal.
    bool operator==(const Snapshot& o) const
    {
        return nv == o.nv && x == o.x && f == o.f && namepar == o.namepar && namex == o.namex &&
               namef == o.namef && par == o.par && comment == o.comment && xi == o.xi &&
               extraint == o.extraint && extrareal == o.extrareal;
    }
};

// Each test works in a fresh directory holding an empty sdata0/.
class ParameterSetFile : public testing::Test {
protected:
    // The parameter arrays are globals and outlive each test; only the files are fresh. A test
    // that depends on what is in memory has to fill it first, with fill_memory or load_handmade.
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/nerivo-parset-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Saved before the change of directory so that TearDown can return; from here on the
        // relative "sdata0/" paths lie in the fresh directory.
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::create_directory("sdata0");
    }
    void TearDown() override
    {
        // Leaves the directory before it is removed. Otherwise the process would stand in a
        // deleted directory and the current_path() call of the next SetUp would fail.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

    // Reads a file with Fit::read, capturing what it prints.
    double read(const std::string& path, std::string& out, int& ei, double& er)
    {
        // GoogleTest allows one stdout capture at a time, so each capture is ended in the same
        // helper that started it, before any check can leave the test.
        testing::internal::CaptureStdout();
        const double r = Problem.read(ei, er, path);
        out = testing::internal::GetCapturedStdout();
        return r;
    }
    // For tests that look only at the returned fit value and the globals: the printed text and the
    // trailing values are dropped.
    double read(const std::string& path)
    {
        std::string out;
        int ei = 0;
        double er = 0;
        return read(path, out, ei, er);
    }
    // filenum goes both ways: it names the file to overwrite when newfile is false, and receives
    // the chosen number when a new file is made. The result is that number, or -1 when nothing was
    // saved.
    int write(long time, int& filenum, double xi, bool newfile, std::string& out)
    {
        testing::internal::CaptureStdout();
        const int r = Problem.write(time, filenum, xi, 0, newfile);
        out = testing::internal::GetCapturedStdout();
        return r;
    }

    // The hand-made set as the one in memory, for a refused file to leave.
    void load_handmade()
    {
        put_file("sdata0/1", join(handmade_lines()));
        // A failing ASSERT here ends only this helper; the calling test goes on.
        ASSERT_EQ(read("sdata0/1"), 42.5);
    }
    // Reads a file that must be refused: 1e12, and neither the set in memory
    // nor the arguments for the trailing values changed. Returns what the
    // reader said.
    std::string refused(const std::string& path)
    {
        // Neither value is 0, so a reader that cleared the arguments before refusing the file
        // would be noticed.
        int ei = 6;
        double er = 1.5;
        const Snapshot before(ei, er);
        std::string out;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
        // the text is thus returned even after a failure.
        EXPECT_EQ(read(path, out, ei, er), 1e12);
        EXPECT_FALSE(readcomplete);
        EXPECT_TRUE(Snapshot(ei, er) == before);
        return out;
    }

    // A set in memory with recognisable values: concentrations to be written
    // come from xinit1, and xx holds something else.
    static void fill_memory()
    {
        // Gives values such as 0.002 for parameter 1 and 0.44 for parameter 439, which fit in the
        // six significant digits the file keeps.
        for (int i = 0; i < nNV; i++) {
            Parray::namepar[i] = "par" + std::to_string(i);
            Problem.nv[i] = 0.001 * (i + 1);
        }
        // Set after the loop, since it replaces what the loop gave this index. It is index 0: the
        // line format test expects this name on the first line.
        Parray::namepar[aatc_v] = "aatc_v";
        Problem.nv[aatc_v] = 0.5;
        Parray::namepar[12] = "averyverylongname";  // longer than the 9-character field
        Problem.nv[13] = 1234567.0;                  // written as 1.23457e+06
        Problem.nv[14] = 1e-07;
        Problem.nv[15] = -2.5;
        // par[0] holds the number of entries after it, the terminator included: the indices 5 and
        // 17 with -1 make 3. The other entries are zeroed so that nothing of an earlier test's
        // list remains.
        for (int i = 0; i < nNV; i++) Parray::par[i] = 0;
        Parray::par[0] = 3;
        Parray::par[1] = 5;
        Parray::par[2] = 17;
        Parray::par[3] = -1;
        // The two spaces in a row would be lost if the comment were put together from words, so a
        // matching read shows that it is taken as one line.
        Problem.comment = "fitted  with care, run 7";
        for (int j = 0; j < numx; j++) {
            Parray::namex[j] = "x" + std::to_string(j);
            // Multiples of 0.125 up to 9.875 are exact in binary and need at most four digits, so
            // they survive the file unchanged and can be compared with ==.
            xinit1[j] = 0.125 * (j + 1);
            xx[j] = -99.0;
        }
        for (int j = 0; j < nflx; j++) {
            Parray::namef[j] = "flux" + std::to_string(j);
            flx[j] = 0.5 * j;
        }
        flx[7] = 1.23456789;  // more digits than the file keeps
    }

    fs::path dir_, old_;
};

TEST_F(ParameterSetFile, WriteThenReadReproducesTheSet)
{
    fill_memory();
    // Taken before the write, to supply the expected names, values and comment after the globals
    // are overwritten.
    const Snapshot written;
    std::string out;
    int filenum = 0;
    EXPECT_EQ(write(12, filenum, 123.456789, false, out), 0);
    EXPECT_EQ(filenum, 0);
    EXPECT_EQ(out, "File saved: 0: xi=123.5; time=12\n");

    // Scramble memory, then load the file back.
    for (int i = 0; i < nNV; i++) {
        Problem.nv[i] = -1;
        Parray::namepar[i] = "?";
        // Nonzero in every entry, so that the 0 expected in par[4] below can come only from the
        // read clearing the rest of the list.
        Parray::par[i] = 9;
    }
    for (int j = 0; j < numx; j++) Parray::namex[j] = "?";
    for (int j = 0; j < nflx; j++) {
        Parray::namef[j] = "?";
        flx[j] = -1;
    }
    Problem.comment = "?";
    int ei = 11;
    double er = 2.5;
    // The fit value is kept to four significant digits, so 123.456789 comes back as 123.5, while
    // the other numbers keep six.
    EXPECT_EQ(read("sdata0/0", out, ei, er), 123.5);
    EXPECT_TRUE(readcomplete);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Problem.xi, 123.5);
    EXPECT_EQ(ei, 11);  // nothing follows the fit value
    EXPECT_EQ(er, 2.5);

    for (int i = 0; i < nNV; i++) {
        EXPECT_EQ(Parray::namepar[i], written.namepar[i]);
        // Compared with the rounded original because both the text and the read limit values to
        // six digits: 1234567 becomes 1234570.
        EXPECT_EQ(Problem.nv[i], RoundToSignificantDigits(written.nv[i], 6)) << i;
    }
    EXPECT_EQ(Problem.nv[aatc_v], 0.5);
    EXPECT_EQ(Problem.nv[13], 1234570.0);
    EXPECT_EQ(Problem.nv[14], 1e-07);
    EXPECT_EQ(Parray::par[0], 3);
    EXPECT_EQ(Parray::par[1], 5);
    EXPECT_EQ(Parray::par[2], 17);
    EXPECT_EQ(Parray::par[3], -1);
    EXPECT_EQ(Parray::par[4], 0);  // the rest of the list is cleared
    EXPECT_EQ(Problem.comment, written.comment);
    for (int j = 0; j < numx; j++) {
        EXPECT_EQ(Parray::namex[j], written.namex[j]);
        // The -99 that fill_memory put into xx has to be gone: the set saved is the initial state,
        // not the current one.
        EXPECT_EQ(xx[j], xinit1[j]) << "concentrations are written from xinit1 and read into xx";
    }
    for (int j = 0; j < nflx; j++) EXPECT_EQ(Parray::namef[j], written.namef[j]);
    EXPECT_EQ(flx[7], 1.23457);
    EXPECT_EQ(flx[8], 4.0);
}

TEST_F(ParameterSetFile, LineFormat)
{
    fill_memory();
    std::string out;
    int filenum = 0;
    write(1, filenum, 0.000123456789, false, out);
    EXPECT_EQ(out, "File saved: 0: xi=0.0001235; time=1\n");

    const std::vector<std::string> l = file_lines("sdata0/0");
    // Everything below indexes into the vector, so a wrong count has to stop the test here.
    ASSERT_EQ(l.size(), 660u);
    // The name is padded to nine characters and one space follows, so the value starts ten
    // characters after the name does: "aatc_v" is followed by four spaces, "par1" by six. The
    // index before it is not padded, so columns shift from 10 on.
    EXPECT_EQ(l[0], "0) aatc_v    0.5");
    EXPECT_EQ(l[1], "1) par1      0.002");
    // A name longer than the field is not cut; just the separating space remains, which is enough
    // for the reader, as it splits at white space.
    EXPECT_EQ(l[12], "12) averyverylongname 0.013");
    EXPECT_EQ(l[13], "13) par13     1.23457e+06");
    EXPECT_EQ(l[14], "14) par14     1e-07");
    EXPECT_EQ(l[15], "15) par15     -2.5");
    EXPECT_EQ(l[439], "439) par439    0.44");
    EXPECT_EQ(l[440], "5 17 -1");
    EXPECT_EQ(l[441], "fitted  with care, run 7");
    EXPECT_EQ(l[442], "0) x0        0.125");
    EXPECT_EQ(l[520], "78) x78       9.875");
    EXPECT_EQ(l[521], "0) flux0     0");
    EXPECT_EQ(l[528], "7) flux7     1.23457");
    EXPECT_EQ(l[658], "137) flux137   68.5");
    EXPECT_EQ(l[659], "0.0001235");
    // file_lines gives the same result with and without a final newline, so this needs the raw
    // text.
    EXPECT_EQ(file_text("sdata0/0").back(), '\n');

    // The long name reads back whole.
    read("sdata0/0");
    EXPECT_EQ(Parray::namepar[12], "averyverylongname");
    EXPECT_DOUBLE_EQ(Problem.nv[12], 0.013);
}

TEST_F(ParameterSetFile, FitValueZeroAndFourDigitRounding)
{
    fill_memory();
    // Each case gives the value handed to write, the text expected on the last line and the value
    // read back. 1234567 becomes 1.235e+06 and is read as 1235000. A fit value of 0 is an ordinary
    // value that must come back as 0.
    struct Case {
        double xi;
        const char* line;
        double back;
    } cases[] = {{0.0, "0", 0.0}, {0.000123456789, "0.0001235", 0.0001235}, {1234567.0, "1.235e+06", 1235000.0}};
    for (const Case& c : cases) {
        std::string out;
        int filenum = 0;
        write(1, filenum, c.xi, false, out);
        EXPECT_EQ(file_lines("sdata0/0").at(659), c.line);
        EXPECT_EQ(read("sdata0/0"), c.back);
    }
}

TEST_F(ParameterSetFile, HandMadeFileIsRoundedAndTrailingValuesAreOptional)
{
    std::vector<std::string> l = handmade_lines();
    // Nine digits in the file, to show that the reader itself rounds to six: a hand-written file
    // gives the same values as one the program has saved.
    l[3] = "3) q3 0.123456789";
    // An integer and a real number may follow the fit value on the last line; they end up in ei
    // and er.
    l.back() = "42.5 7 2.25";
    put_file("sdata0/1", join(l));
    int ei = 0;
    double er = 0;
    std::string out;
    EXPECT_EQ(read("sdata0/1", out, ei, er), 42.5);
    EXPECT_EQ(Problem.nv[3], 0.123457);
    EXPECT_EQ(Problem.nv[4], 4.25);
    EXPECT_EQ(Parray::namepar[439], "q439");
    EXPECT_EQ(Problem.comment, "hand made set");
    EXPECT_EQ(xx[78], 78.5);
    EXPECT_EQ(Parray::namef[137], "f137");
    EXPECT_EQ(flx[137], 137.75);
    EXPECT_EQ(ei, 7);
    EXPECT_EQ(er, 2.25);

    // Without the trailing values the arguments keep theirs.
    put_file("sdata0/2", join(handmade_lines()));
    // New values that differ from the 7 and 2.25 just read, so that keeping them cannot be
    // confused with reading them again.
    ei = -4;
    er = -8.5;
    EXPECT_EQ(read("sdata0/2", out, ei, er), 42.5);
    EXPECT_EQ(ei, -4);
    EXPECT_EQ(er, -8.5);
}

TEST_F(ParameterSetFile, FittedList)
{
    // In memory the terminator stays as it was read, for example -3, but it is written back as -1.
    // A list that holds just the terminator has the count 1.
    struct Case {
        std::vector<std::string> list_lines;  // replace line 441 (may be several lines)
        std::vector<int> par;                 // expected par[0], par[1], ...
        const char* written;                  // line 441 as written back
    } cases[] = {
        {{"5 17 -1"}, {3, 5, 17, -1}, "5 17 -1"},
        {{"-1"}, {1, -1}, "-1"},
        {{"5 17 -3"}, {3, 5, 17, -3}, "5 17 -1"},
        {{"5", "17", "-1 words after the terminator are skipped"}, {3, 5, 17, -1}, "5 17 -1"},
        {{"0 439 -1"}, {3, 0, 439, -1}, "0 439 -1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> l = handmade_lines();
        // The single list line is replaced by one or more lines. The reader takes indices word by
        // word across line ends until it meets a negative one, then skips the rest of that line,
        // so the comment still starts on the next line.
        l.erase(l.begin() + 440);
        l.insert(l.begin() + 440, c.list_lines.begin(), c.list_lines.end());
        put_file("sdata0/1", join(l));
        // Filled with 77 so that the 0 checked after the last expected entry shows that the reader
        // clears what it does not use.
        for (int i = 0; i < nNV; i++) Parray::par[i] = 77;
        ASSERT_EQ(read("sdata0/1"), 42.5) << c.written;
        for (std::size_t i = 0; i < c.par.size(); i++) EXPECT_EQ(Parray::par[i], c.par[i]) << "entry " << i;
        EXPECT_EQ(Parray::par[c.par.size()], 0);
        EXPECT_EQ(Problem.comment, "hand made set");
        std::string out;
        int filenum = 0;
        // Goes to sdata0/0, next to the input in sdata0/1, so the list written back can be
        // compared with the one read.
        write(1, filenum, 1.0, false, out);
        EXPECT_EQ(file_lines("sdata0/0").at(440), c.written);
    }

    // The longest list that fits: 438 indices and the terminator.
    std::vector<std::string> l = handmade_lines();
    std::string list;
    // Indices 0 to 437 and the terminator are 439 entries; with the count in par[0] they fill all
    // 440 places. par[0] is therefore 439, par[438] is 437 and par[439] is -1. One more index
    // would not fit.
    for (int i = 0; i < nNV - 2; i++) list += std::to_string(i) + " ";
    l[440] = list + "-1";
    put_file("sdata0/1", join(l));
    ASSERT_EQ(read("sdata0/1"), 42.5);
    EXPECT_EQ(Parray::par[0], nNV - 1);
    EXPECT_EQ(Parray::par[nNV - 2], nNV - 3);
    EXPECT_EQ(Parray::par[nNV - 1], -1);
    std::string out;
    int filenum = 0;
    write(1, filenum, 1.0, false, out);
    EXPECT_EQ(file_lines("sdata0/0").at(440), list + "-1");
}

TEST_F(ParameterSetFile, NewFileFillsTheFirstGap)
{
    fill_memory();
    for (const char* n : {"1", "2", "4"}) put_file(std::string("sdata0/") + n, "keep\n");
    std::string out;
    // The incoming number has no influence on a new file: 99 is replaced by the 3 found.
    int filenum = 99;
    EXPECT_EQ(write(5, filenum, 2.0, true, out), 3);
    EXPECT_EQ(filenum, 3);
    EXPECT_EQ(out, "File saved: 3: xi=2; time=5\n");
    EXPECT_EQ(file_lines("sdata0/3").size(), 660u);
    for (const char* n : {"1", "2", "4"}) EXPECT_EQ(file_text(std::string("sdata0/") + n), "keep\n");

    // The first call filled 3, so 1 to 4 are all taken now and the search ends at 5.
    EXPECT_EQ(write(5, filenum, 2.0, true, out), 5);
    EXPECT_EQ(filenum, 5);
}

// On a file system without hard links, and on one without an exclusive
// rename as well, a new set takes the first free number all the same; the
// lock file under which it is taken is no set, and where neither works and no
// lock can be had the set is not saved rather than risk a number that another
// run takes too.
TEST_F(ParameterSetFile, NewFileIsSavedOnAFileSystemWithoutHardLinks)
{
    struct Case {
        const char* what;
        PlacementCalls calls;
        const char* says;
        int entries;  // in sdata0/ afterwards, the lock file among them
    };
    PlacementCalls nolock = without_link_and_exclusive_rename();
    nolock.flock = flock_invalid;
    nolock.record_lock = record_lock_none;
    PlacementCalls nolink = system_placement_calls();
    nolink.link = link_not_permitted;
    const Case cases[] = {
        {"no hard links", nolink, "File saved: 3: xi=2; time=5\n", 5},
        {"neither hard links nor an exclusive rename", without_link_and_exclusive_rename(),
         "File saved: 3: xi=2; time=5\n", 5},
        {"nor locks", nolock,
         "A new parameter-set file in sdata0/ could not be written (numbers are taken under a lock on this file "
         "system, which makes neither hard links nor renames that never replace, and sdata0/.lock cannot be locked: "
         "this file system has no flock, and its record locks fail (No locks available)); the set is not saved\n",
         4},
    };
    fill_memory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("sdata0");
        fs::create_directory("sdata0");
        for (const char* n : {"1", "2", "4"}) put_file(std::string("sdata0/") + n, "keep\n");
        const RealPlacementCalls afterwards;
        placement_calls = c.calls;
        std::string out;
        int filenum = 0;
        const bool saved = c.says[0] == 'F';
        EXPECT_EQ(write(5, filenum, 2.0, true, out), saved ? 3 : -1);
        EXPECT_EQ(filenum, saved ? 3 : 0);
        EXPECT_EQ(out, c.says);
        if (saved) {
            EXPECT_EQ(file_lines("sdata0/3").size(), 660u);
        }
        for (const char* n : {"1", "2", "4"}) EXPECT_EQ(file_text(std::string("sdata0/") + n), "keep\n");
        EXPECT_EQ(std::distance(fs::directory_iterator("sdata0"), fs::directory_iterator()), c.entries);
        // The sets are counted as before.
        probe_parameter_files();
        EXPECT_EQ(ifn, saved ? 4 : 2);
    }
}

TEST_F(ParameterSetFile, NewFileNeverReplacesAnEntryThatAppearedMeanwhile)
{
    // A dangling link cannot be opened for reading, so the probe sees a free
    // number, but the name is taken: the exclusive creation must refuse it
    // and take the next number instead of writing through the link.
    fill_memory();
    put_file("sdata0/1", "keep\n");
    // The target is resolved from sdata0/, so writing through the link would create "elsewhere" in
    // the test directory, which is checked for below.
    fs::create_symlink("../elsewhere", "sdata0/2");
    std::string out;
    int filenum = 0;
    EXPECT_EQ(write(5, filenum, 2.0, true, out), 3);
    EXPECT_EQ(filenum, 3);
    EXPECT_FALSE(fs::exists("elsewhere"));
    EXPECT_EQ(file_lines("sdata0/3").size(), 660u);
}

TEST_F(ParameterSetFile, OverwriteKeepsTheNumberAndLongNumbersFit)
{
    fill_memory();
    put_file("sdata0/0", "old\n");
    std::string out;
    int filenum = 0;
    EXPECT_EQ(write(3, filenum, 7.0, false, out), 0);
    EXPECT_EQ(file_lines("sdata0/0").size(), 660u);

    filenum = INT_MAX;  // ten digits: more than a short fixed path buffer holds
    EXPECT_EQ(write(3, filenum, 7.0, false, out), INT_MAX);
    EXPECT_EQ(out, "File saved: 2147483647: xi=7; time=3\n");
    EXPECT_EQ(file_lines("sdata0/2147483647").size(), 660u);
    // A negative number is used in the file name as it stands; here the result is the file number
    // and not a failure.
    filenum = -12;
    EXPECT_EQ(write(3, filenum, 7.0, false, out), -12);
    EXPECT_TRUE(fs::exists("sdata0/-12"));
}

TEST_F(ParameterSetFile, WriteThatCannotCreateItsFileSaysSo)
{
    fill_memory();
    // Removes the directory only because it is still empty; fs::remove does not delete a filled
    // one.
    fs::remove("sdata0");
    for (bool newfile : {false, true}) {
        std::string out;
        int filenum = 4;
        // In both modes a failed save returns -1 and leaves filenum at 4, so the caller still
        // refers to the set it had.
        EXPECT_EQ(write(3, filenum, 7.0, newfile, out), -1);
        EXPECT_EQ(filenum, 4);
        EXPECT_EQ(out.find("File saved"), std::string::npos) << out;
        const std::string which = newfile ? "A new parameter-set file in sdata0/" : "Parameter-set file sdata0/4";
        EXPECT_EQ(out, which + " could not be created (No such file or directory); the set is not saved\n");
    }
    // A failed save does not create the missing directory either.
    EXPECT_FALSE(fs::exists("sdata0"));
}

TEST_F(ParameterSetFile, SetFileItsUserMayNotWriteIsNotReplaced)
{
    if (geteuid() != 0) GTEST_SKIP() << "the save runs as another user, which only root can become";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    fill_memory();
    // nobody may write in sdata0/ but not the set file itself.
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(chown("sdata0", nobody, nogroup), 0);
    put_file("sdata0/0", "old set\n");
    ASSERT_EQ(chown("sdata0/0", nobody, nogroup), 0);
    ASSERT_EQ(chmod("sdata0/0", 0444), 0);
    const ChildOutcome r = run_in_child(
        [] {
            if (!become_user(nobody, nogroup)) _exit(3);
            int n = 0;
            Problem.write(1, n, 5.0, 0, false);
        },
        0, false);
    ASSERT_EQ(r.status, 0) << "the user could not be taken on";
    EXPECT_EQ(r.out, "Parameter-set file sdata0/0 could not be created (Permission denied); the set is not saved\n");
    EXPECT_TRUE(file_text("sdata0/0") == "old set\n") << "sdata0/0 changed";
    EXPECT_EQ(std::distance(fs::directory_iterator("sdata0"), fs::directory_iterator()), 1);
}

TEST_F(ParameterSetFile, FileThatCannotBeOpenedChangesNothingSilently)
{
    fill_memory();
    const Snapshot before(3, 4.5);
    int ei = 3;
    double er = 4.5;
    std::string out;
    EXPECT_EQ(read("sdata0/9", out, ei, er), 1e12);
    EXPECT_FALSE(readcomplete);
    // A file that cannot be opened is reported only through the 1e12 and readcomplete, with
    // nothing printed. A malformed file gives the same result together with a message.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(Snapshot(ei, er) == before);
}

TEST_F(ParameterSetFile, OnlyARegularFileIsReadAndNothingBlocks)
{
    // A named pipe without a writer would block an ordinary open, and
    // /dev/zero never ends: both must be refused before anything is read.
    for (const NotRegular& c : not_regular_kinds()) {
        SCOPED_TRACE(c.what);
        // Loaded afresh for each kind, so that refused() compares against a known, finite set.
        load_handmade();
        // The entry of the previous kind has to go first, and it may be a directory.
        fs::remove_all("sdata0/2");
        c.make("sdata0/2");
        EXPECT_EQ(refused("sdata0/2"), std::string("Parameter-set file sdata0/2 is ") + c.kind +
                                           ", not a regular file; the file is not loaded\n");
    }
}

TEST_F(ParameterSetFile, FileThatCannotBeReadIsRefused)
{
    // /proc/self/mem is a regular file whose first page cannot be read.
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    load_handmade();
    // The link leads to a regular file, so the check of the file type passes and the failure comes
    // from the read itself. This reaches a different message from the one for pipes and devices.
    fs::create_symlink("/proc/self/mem", "sdata0/2");
    EXPECT_EQ(refused("sdata0/2"),
              "Parameter-set file sdata0/2 could not be read (Input/output error); the file is not loaded\n");
}

TEST_F(ParameterSetFile, NewFileSkipsNamesTakenByWhatIsNotARegularFile)
{
    fill_memory();
    fs::create_directory("sdata0/1");
    ASSERT_EQ(mkfifo("sdata0/2", 0600), 0);
    // A link to a device that never ends: a probe that read from it would not return, just as one
    // that opened the pipe in the ordinary way would wait for a writer. The numbers 1 to 3 have to
    // be passed over as taken, which leaves 4.
    fs::create_symlink("/dev/zero", "sdata0/3");
    std::string out;
    int filenum = 0;
    EXPECT_EQ(write(5, filenum, 2.0, true, out), 4);
    EXPECT_EQ(out, "File saved: 4: xi=2; time=5\n");
    EXPECT_EQ(file_lines("sdata0/4").size(), 660u);
    EXPECT_TRUE(fs::is_fifo("sdata0/2"));
}

TEST_F(ParameterSetFile, LongestWordAndCommentAndEdgeValuesAreRead)
{
    std::vector<std::string> l = handmade_lines();
    // Exactly at the limit for a word, and the comment exactly at the limit for a line; the test
    // of malformed files goes one character further and expects a refusal.
    const std::string name(InputFile::maxword, 'n');
    const std::string comment(InputFile::maxline, 'c');
    // A number too small for a double is accepted as 0, whereas one too large is refused.
    l[3] = "3) " + name + " 1e-400";  // below the smallest double: 0
    l[441] = comment;
    l[442] = "0) c0 0";
    // Both are allowed, since the rule for concentrations is "not below 0" and -0 is not below 0.
    // The comparison with 0.0 holds for either sign of zero.
    l[443] = "1) c1 -0";
    l[522] = "1) f1 -1e300";  // fluxes may be negative
    put_file("sdata0/1", join(l));
    ASSERT_EQ(read("sdata0/1"), 42.5);
    EXPECT_TRUE(readcomplete);
    EXPECT_EQ(Parray::namepar[3], name);
    EXPECT_EQ(Problem.nv[3], 0.0);
    EXPECT_EQ(Problem.comment, comment);
    EXPECT_EQ(xx[0], 0.0);
    EXPECT_EQ(xx[1], 0.0);
    EXPECT_EQ(flx[1], -1e300);
}

TEST_F(ParameterSetFile, MalformedFileIsRefusedAndChangesNothing)
{
    // Each case spoils an otherwise valid file in one place. The line is counted from 1; where the
    // file ends too early, it is the last line present, hence 0 for the empty file.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> spoil;
        int line;               // line named in the message
        const char* message;    // part of the message
    };
    // Keeps the first n lines. truncate(600), for instance, leaves the fluxes 0 to 78, as they
    // begin at index 521, so flux 79 is the one missed.
    auto truncate = [](std::size_t n) { return [n](std::vector<std::string>& l) { l.resize(n); }; };
    // The position counts from 0, so the message names line i + 1 unless the fault shows only on
    // the next line. The inner function copies both arguments, which no longer exist when it is
    // called.
    auto replace = [](std::size_t i, std::string s) { return [i, s](std::vector<std::string>& l) { l[i] = s; }; };
    std::string too_long;
    // Makes 439 indices with no terminator, one more than the 438 that fit, so the limit is
    // reported before a missing terminator could be.
    for (int i = 0; i < nNV - 1; i++) too_long += "1 ";
    const std::string longword(InputFile::maxword + 1, 'n');
    const Case cases[] = {
        {"empty file", truncate(0), 0, "the file is empty"},
        {"ends inside the parameters", truncate(200), 200,
         "the file ends where the line of parameter 200 was expected"},
        {"value not a number", replace(16, "16) q16 abc"), 17, "the value of parameter 16 \"abc\" is not a number"},
        {"number with trailing letters", replace(16, "16) q16 0.5x"), 17, "\"0.5x\" is not a number"},
        {"name missing", replace(4, "4) 4.25"), 6, "the value of parameter 4 \"5)\" is not a number"},
        {"index too large", replace(440, "5 440 -1"), 441, "fitted-parameter index 440 is outside 0 to 439"},
        {"index not a whole number", replace(440, "5 1.5 -1"), 441,
         "a fitted-parameter index \"1.5\" is not a whole number"},
        {"list without terminator", replace(440, "5 17"), 442,
         "a fitted-parameter index \"hand\" is not a whole number"},
        {"list too long", replace(440, too_long.c_str()), 441, "more than 438 indices"},
        {"ends after the list", truncate(441), 441,
         "the file ends where the line of concentration 0 was expected"},
        {"ends at the list", truncate(440), 440, "the file ends where a fitted-parameter index was expected"},
        {"concentration not a number", replace(449, "7) c7 seven"), 450, "the value of concentration 7 \"seven\""},
        {"ends inside the fluxes", truncate(600), 600, "the line of flux 79 was expected"},
        {"fit value missing", truncate(659), 659, "the file ends where the fit value was expected"},
        {"fit value not a number", replace(659, "best"), 660, "the fit value \"best\" is not a number"},
        // Numbers that are not finite, anywhere in the file.
        {"parameter nan", replace(16, "16) q16 nan"), 17, "the value of parameter 16 \"nan\" is not a finite number"},
        {"parameter inf", replace(0, "0) q0 inf"), 1, "the value of parameter 0 \"inf\" is not a finite number"},
        {"parameter -infinity", replace(439, "439) q439 -infinity"), 440, "\"-infinity\" is not a finite number"},
        {"parameter overflows", replace(300, "300) q300 1e400"), 301,
         "the value of parameter 300 \"1e400\" is not a finite number"},
        {"concentration nan", replace(445, "3) c3 NaN"), 446,
         "the value of concentration 3 \"NaN\" is not a finite number"},
        {"concentration overflows", replace(520, "78) c78 1e309"), 521, "\"1e309\" is not a finite number"},
        {"flux overflows", replace(658, "137) f137 -2e308"), 659, "\"-2e308\" is not a finite number"},
        {"fit value nan", replace(659, "nan"), 660, "the fit value \"nan\" is not a finite number"},
        {"number after the fit value inf", replace(659, "42.5 7 inf"), 660,
         "the number after the fit value \"inf\" is not a finite number"},
        // Initial concentrations below 0.
        {"negative concentration", replace(447, "5) c5 -5"), 448,
         "the value of concentration 5 \"-5\" is negative: an initial concentration cannot be below 0"},
        {"slightly negative concentration", replace(442, "0) c0 -1e-12"), 443,
         "the value of concentration 0 \"-1e-12\" is negative"},
        // Words and lines longer than any file needs.
        {"name too long", replace(3, "3) " + longword + " 3.25"), 4,
         "a word of more than 4096 characters where the name of parameter 3 was expected"},
        {"value too long", replace(3, "3) q3 " + std::string(100000, '1')), 4,
         "a word of more than 4096 characters where the value of parameter 3 was expected"},
        {"index word too long", replace(500, longword + " c58 58.5"), 501,
         "a word of more than 4096 characters where the line of concentration 58 was expected"},
        {"fitted index too long", replace(440, "5 " + longword), 441,
         "a word of more than 4096 characters where a fitted-parameter index was expected"},
        {"comment too long", replace(441, std::string(InputFile::maxline + 1, 'c')), 442,
         "the comment line is longer than 65536 characters"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts a complete set in memory for each case, so that a partly applied file would differ
        // from it somewhere.
        load_handmade();
        std::vector<std::string> l = handmade_lines();
        c.spoil(l);
        put_file("sdata0/2", join(l));
        const std::string out = refused("sdata0/2");
        const std::string where = "Parameter-set file sdata0/2, line " + std::to_string(c.line) + ": ";
        // rfind from position 0 returns 0 only if the output begins with this text, so nothing may
        // be printed before the message.
        EXPECT_EQ(out.rfind(where, 0), 0u) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("the file is not loaded"), std::string::npos) << out;
        // One newline means one message: the reader stops at the first fault instead of reporting
        // those that follow from it.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

// The fluxes of a set are the record of its last evaluation, and one whose
// solver failed leaves nan (as "-nan") or inf there: such a set is written and
// loads again, bit for bit what the file says.
TEST_F(ParameterSetFile, NonFiniteFluxesAreWrittenAndLoadBackBitForBit)
{
    fill_memory();
    // volatile keeps the division at run time. On x86 the nan it gives has the sign bit set and is
    // printed as "-nan"; the quiet_NaN() beside it has a clear sign and is printed as "nan".
    volatile double zero = 0;
    const double written[] = {zero / zero, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL};
    const char* const words[] = {"-nan", "nan", "inf", "-inf"};
    for (int j = 0; j < 4; j++) flx[j] = written[j];
    // Also in the last flux, right before the fit value, so that a nan there is shown not to
    // disturb the reading of the line after it.
    flx[nflx - 1] = zero / zero;
    std::string out;
    int filenum = 0;
    ASSERT_EQ(write(1, filenum, 3.0, false, out), 0);
    const std::vector<std::string> l = file_lines("sdata0/0");
    ASSERT_EQ(l.size(), 660u);
    // Index 521 is flux 0. "flux0" to "flux3" have five characters, so the padding to nine and the
    // separator make the five spaces.
    for (int j = 0; j < 4; j++) EXPECT_EQ(l[521 + j], std::to_string(j) + ") flux" + std::to_string(j) + "     " + words[j]);

    // Overwrites the values in memory, so that the ones checked below must come from the file.
    for (double& f : flx) f = 1;
    double extrareal = 0;
    EXPECT_EQ(read("sdata0/0", out, filenum, extrareal), 3.0) << out;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(readcomplete);
    // Compares bytes because a nan is unequal even to itself and == would not see its sign.
    for (int j = 0; j < 4; j++) EXPECT_EQ(std::memcmp(&flx[j], &written[j], sizeof(double)), 0) << words[j];
    EXPECT_TRUE(std::isnan(flx[nflx - 1]));
    EXPECT_EQ(flx[4], 2.0);

    // Written by hand in any of the forms a number reader takes.
    for (const char* word : {"NAN", "-NaN", "Infinity", "+inf", "-INFINITY"}) {
        std::vector<std::string> h = handmade_lines();
        // 530 is 521 + 9, the line of flux 9.
        h[530] = std::string("9) f9 ") + word;
        put_file("sdata0/1", join(h));
        ASSERT_EQ(read("sdata0/1", out, filenum, extrareal), 42.5) << word << ": " << out;
        // The expected bits come from strtod on the same word, which covers the sign of the nan
        // and the different spellings without a table of results.
        const double expected = std::strtod(word, nullptr);
        EXPECT_EQ(std::memcmp(&flx[9], &expected, sizeof(double)), 0) << word;
    }
}

TEST_F(ParameterSetFile, CarriageReturnOfACrlfCommentLineIsNotPartOfTheComment)
{
    std::string text;
    // Every line ends this way, but only the comment is at risk: elsewhere the carriage return is
    // white space that ends a word, while the comment is taken as a whole line.
    for (const std::string& line : handmade_lines()) text += line + "\r\n";
    put_file("sdata0/1", text);
    ASSERT_EQ(read("sdata0/1"), 42.5);
    EXPECT_EQ(Problem.comment, "hand made set");
    std::string out;
    int filenum = 0;
    write(1, filenum, 42.5, false, out);
    // file_lines would keep a carriage return at the end of the line, so equality shows that none
    // was saved.
    EXPECT_EQ(file_lines("sdata0/0").at(441), "hand made set");

    // A carriage return inside the comment is part of it.
    std::vector<std::string> l = handmade_lines();
    l[441] = "made\rby hand";
    put_file("sdata0/1", join(l));
    ASSERT_EQ(read("sdata0/1"), 42.5);
    EXPECT_EQ(Problem.comment, "made\rby hand");
}

TEST_F(ParameterSetFile, CommentOfTheLongestLengthIsCountedWithoutTheCrOfItsLine)
{
    struct Case {
        std::size_t length;
        bool accepted;
    } cases[] = {{InputFile::maxline, true}, {InputFile::maxline + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        load_handmade();
        std::vector<std::string> l = handmade_lines();
        l[441] = std::string(c.length, 'c');
        std::string text;
        for (const std::string& line : l) text += line + "\r\n";
        put_file("sdata0/2", text);
        if (c.accepted) {
            EXPECT_EQ(read("sdata0/2"), 42.5);
            EXPECT_EQ(Problem.comment, l[441]);
        } else {
            EXPECT_EQ(refused("sdata0/2"), "Parameter-set file sdata0/2, line 442: the comment line is longer than "
                                           "65536 characters; the file is not loaded\n");
        }
    }
}

// Values at both ends of the double range: a set holding them is read, saved
// and read again with every value finite, and the fit value of a saved set
// loads again too.
TEST_F(ParameterSetFile, ExtremeValuesStayFiniteThroughReadingAndSaving)
{
    struct Case {
        const char* word;  // as the file holds it
        double read;       // the value read, rounded to 6 digits
        const char* saved; // as the saved set holds it
    } cases[] = {
        {"1e308", 1e308, "1e+308"},
        {"-1e308", -1e308, "-1e+308"},
        {"9.999995e307", 1e308, "1e+308"},
        {"1.7976931348623157e308", 1.79769e308, "1.79769e+308"},
        {"-1.7976931348623157e308", -1.79769e308, "-1.79769e+308"},
        {"4.9406564584124654e-324", 0x0.0000000000001p-1022, "4.94066e-324"},
        {"2.2250738585072014e-308", 0x0.ffffe2e8159dp-1022, "2.22507e-308"},
    };
    std::vector<std::string> l = handmade_lines();
    for (std::size_t c = 0; c < std::size(cases); c++)
        l[10 + c] = std::to_string(10 + c) + ") q" + std::to_string(10 + c) + " " + cases[c].word;
    put_file("sdata0/1", join(l));
    ASSERT_EQ(read("sdata0/1"), 42.5);

    struct FitValue {
        double xi, back;  // saved, read back (4 digits)
    } fits[] = {{1e308, 1e308}, {DBL_MAX, 1.797e308}, {-DBL_MAX, -1.797e308}, {9.99951e307, 1e308}};
    for (const FitValue& f : fits) {
        SCOPED_TRACE(f.xi);
        std::string out;
        int filenum = 0;
        ASSERT_EQ(write(1, filenum, f.xi, false, out), 0) << out;
        const std::vector<std::string> saved = file_lines("sdata0/0");
        for (std::size_t c = 0; c < std::size(cases); c++) {
            const std::string i = std::to_string(10 + c);
            EXPECT_EQ(saved.at(10 + c), i + ") q" + i + "       " + cases[c].saved);
        }
        for (int i = 0; i < nNV; i++) Problem.nv[i] = 0;
        double extrareal = 0;
        EXPECT_EQ(read("sdata0/0", out, filenum, extrareal), f.back) << out;
        EXPECT_TRUE(readcomplete);
        for (std::size_t c = 0; c < std::size(cases); c++) {
            SCOPED_TRACE(cases[c].word);
            EXPECT_EQ(std::memcmp(&Problem.nv[10 + c], &cases[c].read, sizeof(double)), 0)
                << std::hexfloat << Problem.nv[10 + c];
        }
    }
}

TEST_F(ParameterSetFile, ByteOrderMarkAtTheStartIsSkipped)
{
    // The mark would otherwise begin the first index word; it must not
    // begin a word that is examined either, such as a value.
    std::vector<std::string> l = handmade_lines();
    // The three bytes are the UTF-8 form of the byte order mark, put directly before the "0)" of
    // the first line.
    put_file("sdata0/1", "\xEF\xBB\xBF" + join(l));
    EXPECT_EQ(read("sdata0/1"), 42.5);
    EXPECT_EQ(Parray::namepar[0], "q0");
    EXPECT_EQ(Problem.nv[0], 0.25);
    // Only at the very start: elsewhere it is part of a word.
    l[16] = "16) q16 \xEF\xBB\xBF" "0.5";
    // The value above is split into two literals because a hex escape takes in all hex digits that
    // follow, and would otherwise include the 0 of "0.5".
    put_file("sdata0/2", join(l));
    EXPECT_NE(refused("sdata0/2").find("is not a number"), std::string::npos);
}

TEST(Printable, ControlBytesAndWhatIsNotUtf8AreEscaped)
{
    // The first word needs its length given, as it contains a zero byte. Bytes are escaped one by
    // one, so a sequence cut short gives an escape for each of its bytes. U+009B is well-formed
    // UTF-8 but escaped as a control character, and a backslash in the word is not doubled.
    struct Case {
        std::string word, shown;
    } cases[] = {
        {std::string("0.\0""5", 4), "0.\\x005"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"1\x7f\t", "1\\x7f\\x09"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},      // U+009B, the C1 control sequence introducer
        {"\xe2\x80\xa6\xce\xbcM\xf0\x9f\x99\x82", "\xe2\x80\xa6\xce\xbcM\xf0\x9f\x99\x82"},  // valid UTF-8
        {"\xe2\x80", "\\xe2\\x80"},                // a sequence cut short
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},        // a surrogate
        {"\xc0\xaf", "\\xc0\\xaf"},                // an overlong form
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"a\\b~ ", "a\\b~ "},                       // printable ASCII stays
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.word), c.shown) << c.shown;
}

TEST_F(ParameterSetFile, WordsQuotedInAMessageShowControlBytesEscaped)
{
    // A terminal would act on the escape sequence of the word.
    load_handmade();
    std::vector<std::string> l = handmade_lines();
    // ESC [2J clears the screen of a terminal. The word is no number, so the reader quotes it in
    // its message.
    l[16] = "16) q16 \x1b[2J0.5";
    put_file("sdata0/2", join(l));
    EXPECT_EQ(refused("sdata0/2"), "Parameter-set file sdata0/2, line 17: the value of parameter 16 \"\\x1b[2J0.5\" "
                                   "is not a number; the file is not loaded\n");
}

// Saves whose file cannot be written in full (a disk that is full, here a
// file-size limit) or that are killed in the middle of the write: the set
// file holds the set it held before, or no new numbered set appears.
TEST_F(ParameterSetFile, SaveThatFailsOrIsKilledLeavesTheSetFilesAsTheyWere)
{
    fill_memory();
    // Leaves 3 as the first free number, so a new set that was wrongly placed would appear as "3"
    // in the listing below.
    for (const char* n : {"1", "2", "4"}) put_file(std::string("sdata0/") + n, "keep " + std::string(n) + "\n");
    std::string out;
    int filenum = 0;
    ASSERT_EQ(write(1, filenum, 5.0, false, out), 0);
    const std::string before = file_text("sdata0/0");
    // Changed after the first save, so the set the child tries to write differs from sdata0/0 and
    // a replacement would show in the text.
    Problem.comment = "the new set";

    struct Case {
        bool newfile, killed;
    };
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.newfile ? "new set" : "sdata0/0") + (c.killed ? ", killed" : ", file too large"));
        // Clears what a killed round left behind, so that each round starts from the same four
        // files.
        for (const auto& e : fs::directory_iterator("sdata0"))
            if (e.path().filename().string().rfind(".nerivo-", 0) == 0) fs::remove(e.path());
        const ChildOutcome r = run_in_child(
            [&] {
                int n = 0;
                // The 440 parameter lines alone have more than 13 bytes each, over 5700 together,
                // so the limit of 4096 is reached inside the file in every case.
                Problem.write(1, n, 6.0, 0, c.newfile);
            },
            4096, c.killed);
        if (c.killed) {
            EXPECT_EQ(r.signal, SIGXFSZ) << r.out;
        } else {
            // A failed save is an ordinary result: the child goes on and ends normally, having
            // said why.
            EXPECT_EQ(r.status, 0);
            const std::string which = c.newfile ? "A new parameter-set file in sdata0/" : "Parameter-set file sdata0/0";
            EXPECT_EQ(r.out, which + " could not be written (File too large); the set is not saved\n");
        }
        EXPECT_TRUE(file_text("sdata0/0") == before) << "sdata0/0 changed";
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("sdata0")) {
            const std::string name = e.path().filename().string();
            // A killed run leaves its temporary, which no probe counts.
            if (!(c.killed && name.rfind(".nerivo-", 0) == 0)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        // In the rounds that were not killed nothing is filtered out, so this also shows that a
        // failed save removes its temporary.
        EXPECT_EQ(names, std::vector<std::string>({"0", "1", "2", "4"}));
        for (const char* n : {"1", "2", "4"})
            EXPECT_EQ(file_text(std::string("sdata0/") + n), "keep " + std::string(n) + "\n");
    }
}

TEST_F(ParameterSetFile, SaveNeverWritesIntoTheFileAnotherRunHasOpen)
{
    // Another run has opened sdata0/0 to write its set and writes it after
    // this save: whatever it does, sdata0/0 holds this save's set whole.
    fill_memory();
    put_file("sdata0/0", "old\n");
    // Opened without O_TRUNC, before the save. The descriptor stays tied to the old file even
    // after the name sdata0/0 has been given to another one.
    const int other = ::open("sdata0/0", O_WRONLY);
    ASSERT_GE(other, 0);
    std::string out;
    int filenum = 0;
    ASSERT_EQ(write(1, filenum, 5.0, false, out), 0);
    const std::string saved = file_text("sdata0/0");
    // Stops here if the save was not complete, since the checks below use its text as the
    // reference.
    ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 660);
    // Its set differs from this one and is 47 bytes shorter.
    std::string shorter = saved.substr(0, saved.size() - 47);
    // The replacement is exactly as long as the 16 characters "0) aatc_v    0.5" it covers.
    // Written into the saved file it would change the first value and leave the last 47 bytes of
    // the old text standing, a mixture of two sets.
    shorter.replace(0, 16, "0) aatc_v    0.7");
    // The leading :: is needed because the fixture has a write of its own that hides the system
    // call. The whole text is accepted, but it goes into the file that no longer has the name.
    EXPECT_EQ(::write(other, shorter.data(), shorter.size()), static_cast<ssize_t>(shorter.size()));
    ::close(other);
    EXPECT_TRUE(file_text("sdata0/0") == saved) << "sdata0/0 is not the set saved";
    EXPECT_EQ(read("sdata0/0"), 5.0);
}

TEST_F(ParameterSetFile, LinkAtTheSetFileIsFollowedAndStays)
{
    fill_memory();
    fs::create_directory("kept");
    put_file("kept/set", "old\n");
    // Resolved from sdata0/, so it names kept/set in the test directory. Renaming a new file over
    // the link itself would turn sdata0/0 into a regular file and leave kept/set old.
    fs::create_symlink("../kept/set", "sdata0/0");
    std::string out;
    int filenum = 0;
    ASSERT_EQ(write(1, filenum, 5.0, false, out), 0);
    EXPECT_TRUE(fs::is_symlink("sdata0/0"));
    EXPECT_EQ(file_lines("kept/set").size(), 660u);
    // A single entry in each directory shows that no temporary was left, neither beside the link
    // nor beside the file it names.
    EXPECT_EQ(std::distance(fs::directory_iterator("kept"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator("sdata0"), fs::directory_iterator()), 1);
}

TEST_F(ParameterSetFile, ConstructedSetIsCleared)
{
    // A local object and not the global Problem, whose values come from whichever tests ran
    // before.
    Fit f;
    ASSERT_NE(f.nv, nullptr);
    for (int i = 0; i < nNV; i++) EXPECT_EQ(f.nv[i], 0.0);
    EXPECT_EQ(f.xi, 0.0);
    EXPECT_EQ(f.comment, "");
    for (auto& row : f.tkmech.ka)
        for (double v : row) EXPECT_EQ(v, 0.0);
    for (auto& row : f.tamech.ka)
        for (double v : row) EXPECT_EQ(v, 0.0);
}

}  // namespace
