// The reader of experimental data files: what a well-formed file fills, what it
// leaves, and how a missing or malformed file is refused without changing anything.
#include "inputfile.h"
#include "ldistr.h"
#include "scales.h"

#include "child_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A negative value that the files below never give as a reading, and exact in binary, so EXPECT_EQ
// can tell an untouched entry from a written one.
const double sentinel = -7.0;

// Access to entry [t][k][j] of one mass-isotopomer series of horse.
using Entry = std::function<double&(int t, int k, int j)>;
// The width is deduced from the array, so series with 4, 6 and 7 entries per time point fit one
// list behind the same accessor.
template <std::size_t W>
Entry entry(double (&a)[5][W][3])
{
    // The array is captured by reference, so a write through the accessor lands in it. The array
    // must outlive the accessor, which holds for the members of the global horse.
    return [&a](int t, int k, int j) -> double& { return a[t][k][j]; };
}

// One row drives both the writing of the file and the checks of what was read, so the two cannot
// drift apart. n may be smaller than width; entries from n up to width are then expected to stay
// untouched.
struct MiSeries {
    const char* name;
    Entry at;
    int width;
    int slot;  // in nmi
    int n;     // count written to the file
    // With three time points, a record with index 2 or higher ends the series. The last index here
    // must therefore be at least 2 and the ones before it below 2, or the reader would take the
    // next label for a record or stop too early.
    std::vector<int> order;  // time indices of its records, in file order
};

// The nine series in file order, as the well-formed file below gives them.
std::vector<MiSeries> miseries()
{
    Ldistr& h = horse;
    return {
        {"emgl", entry(h.emgl), 7, 0, 7, {1, 0, 2}},  // records in any order
        {"emfru", entry(h.emfru), 7, 18, 7, {2}},     // the last time point alone
        {"emgly", entry(h.emgly), 7, 14, 3, {0, 1, 2}},
        {"emgly14", entry(h.emgly14), 7, 15, 0, {0, 1, 2}},
        {"emgly36", entry(h.emgly36), 7, 16, 7, {0, 1, 2}},
        {"emlac", entry(h.emlac), 4, 3, 4, {0, 1, 2}},
        {"emglu25", entry(h.emglu25), 6, 5, 6, {0, 1, 2}},
        {"emglu24", entry(h.emglu24), 6, 6, 2, {0, 1, 2}},
        {"emsorb", entry(h.emsorb), 7, 17, 7, {0, 1, 4}},  // a later index also ends the series
    };
}

// Values of the well-formed file: series s, time index t, entry k.
double mimean(int s, int t, int k) { return s + 0.1 * t + 0.01 * k; }
// For k = 0 the 0.005 is below the floor of 0.01, so the SD used becomes 0.01 while the SD as read
// stays 0.005. From k = 1 on both are the same.
double misd(int k) { return 0.005 * (k + 1); }  // 0.005 (raised), 0.01 (kept), 0.015, ...

// Two sampling times, 30 and 60 minutes.
std::string wellformed()
{
    // The stream keeps its default six significant digits, which is enough for the short decimals
    // written here.
    std::ostringstream f;
    f << "0.5 rate scale\n"
         "30 60 -1 minutes\n"
         "1.25 Vi\n"
         "0.125 Vm\n"
         "1000 1100 1200 cells\n"
         "concentrations: label, means, standard deviations\n"
         "glc 10 9 8 0.004 0.01 0.5\n"
         "glu 1 2 3 0.1 0.2 0.3\n"
         "lac 0.5 1.5 2.5 0.11 0.12 0.13\n"
         "gly 0.7 0.8\n0.9 0.21 0.22 0.23\n"
         "fru 5 4 3 0.31 0.32 0.33\n"
         "mass-isotopomers follow\n";
    // The position in this list is the s of mimean, so the checks must walk the series in the same
    // order.
    const std::vector<MiSeries> all = miseries();
    for (std::size_t s = 0; s < all.size(); s++) {
        // Name and label are joined into one word, as in "emgllabel 7". This also gives the
        // malformed cases a text to search for that occurs once.
        f << all[s].name << "label " << all[s].n << "\n";
        for (int t : all[s].order) {
            // A record is its time index, one label word such as t1emgl, then n means and n
            // standard deviations. With n = 0, as for emgly14, only the index and the label
            // remain, and the record still has to be read.
            f << t << " t" << t << all[s].name;
            for (int k = 0; k < all[s].n; k++) f << " " << mimean(static_cast<int>(s), t, k);
            for (int k = 0; k < all[s].n; k++) f << " " << misd(k);
            f << "\n";
        }
    }
    return f.str();
}

// Changes the first occurrence only, so the search text must be long enough to hit the intended
// place: "2 t2emgly 2.2" with its blank does not match emgly14 or emgly36. The text is taken by
// value and the caller's copy stays as it was.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // Without this check a search text that no longer occurs would leave the file well-formed, and
    // the test would fail further on with a misleading message.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Everything a data file can address, to see that a refused file changed nothing.
std::vector<char> snapshot()
{
    // Raw bytes are collected so that two states can be compared exactly, with one comparison for
    // integers and doubles together.
    std::vector<char> s;
    auto add = [&s](const void* p, std::size_t n) {
        const char* c = static_cast<const char*>(p);
        s.insert(s.end(), c, c + n);
    };
    Ldistr& h = horse;
    add(&h.ntime, sizeof h.ntime);
    add(h.texp, sizeof h.texp);
    add(h.nmi, sizeof h.nmi);
    // The pointers are to whole arrays, so sizeof *a covers all time points. A braced list needs
    // one common type, which is why the series of other widths are added one by one below.
    for (auto* a : {&h.ecgl, &h.ecglu, &h.ecfru, &h.eclac, &h.ecgly}) add(a, sizeof *a);
    for (auto* a : {&h.emgl, &h.emsorb, &h.emfru, &h.emgly, &h.emgly14, &h.emgly36}) add(a, sizeof *a);
    add(h.emlac, sizeof h.emlac);
    add(h.emglu25, sizeof h.emglu25);
    add(h.emglu24, sizeof h.emglu24);
    for (double* g : {&dt, &Vi, &Vm, &cellmil}) add(g, sizeof *g);
    return s;
}

class ReadExp : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("nerivo-readexp-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Every entry holds a sentinel, so what a read does not clear shows.
        Ldistr& h = horse;
        for (auto* a : {&h.ecgl, &h.ecglu, &h.ecfru, &h.eclac, &h.ecgly})
            for (auto& r : *a)
                for (double& v : r) v = sentinel;
        // The list supplies the width of each array, so the loop stays inside the narrower ones.
        for (const MiSeries& s : miseries())
            for (int t = 0; t < 5; t++)
                for (int k = 0; k < s.width; k++)
                    for (int j = 0; j < 3; j++) s.at(t, k, j) = sentinel;
        // A count of -1 is refused by the reader, so it can only mean that the slot was not
        // written.
        for (int& n : h.nmi) n = -1;
        dt = Vi = Vm = cellmil = sentinel;
    }
    // remove_all deletes a symbolic link itself and not its target, so the links to /dev/zero and
    // /proc/self/mem made below are harmless here.
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& text)
    {
        const fs::path p = dir / "ea1";
        std::ofstream(p) << text;
        return p.string();
    }
    // Reads a file; returns what the reader printed.
    std::string read(const std::string& path, bool& ok)
    {
        testing::internal::CaptureStdout();
        ok = horse.readExp(path);
        return testing::internal::GetCapturedStdout();
    }
    // What the reader says of an outside sugar whose time-0 fractions, given
    // on the line, sum to sum.
    static std::string note(const std::string& path, int line, const char* species, const char* sum)
    {
        return "Experimental data file " + path + ", line " + std::to_string(line) +
               ": the time-0 mass-isotopomer fractions of " + species + " sum to " + sum +
               ", not 1; its isotopomers start at " + sum + " times its concentration\n";
    }
    // The well-formed file's glucose fractions at time 0 (line 16) sum to
    // 0.21, and its fructose block (line 18) has no record of time 0; shift
    // is the number of lines added before them.
    static std::string notes_on_wellformed(const std::string& path, int shift = 0)
    {
        return note(path, 16 + shift, "glucose", "0.21") + note(path, 18 + shift, "fructose", "0");
    }
    // What the well-formed file leaves, for a refused one to keep.
    std::vector<char> held_after_a_good_file()
    {
        bool ok = false;
        read(write(wellformed()), ok);
        EXPECT_TRUE(ok);
        return snapshot();
    }
};

TEST_F(ReadExp, WellFormedFileFillsTheExperiment)
{
    bool ok = false;
    const std::string path = write(wellformed());
    EXPECT_EQ(read(path, ok), notes_on_wellformed(path));
    ASSERT_TRUE(ok);
    Ldistr& h = horse;
    EXPECT_EQ(dt, 0.5);
    EXPECT_EQ(Vi, 1.25);
    EXPECT_EQ(Vm, 0.125);
    EXPECT_EQ(cellmil, 1200);  // the last cell count
    EXPECT_EQ(h.ntime, 3);
    EXPECT_EQ(h.texp[0], 0);
    EXPECT_EQ(h.texp[1], 1800);
    EXPECT_EQ(h.texp[2], 3600);

    // Concentrations: means, SD raised to 0.01 where below, third slot not set
    // (left empty). What the file does not give is empty, whatever was held.
    const double glc[3][2] = {{10, 0.01}, {9, 0.01}, {8, 0.5}};
    for (int t = 0; t < 3; t++) {
        EXPECT_EQ(h.ecgl[t][0], glc[t][0]) << t;
        EXPECT_EQ(h.ecgl[t][1], glc[t][1]) << t;
        EXPECT_EQ(h.ecgl[t][2], 0) << t;
    }
    EXPECT_EQ(h.ecglu[2][0], 3);
    EXPECT_EQ(h.eclac[1][1], 0.12);
    EXPECT_EQ(h.ecgly[2][0], 0.9);  // a line break inside the block does not matter
    EXPECT_EQ(h.ecgly[0][1], 0.21);
    EXPECT_EQ(h.ecfru[0][0], 5);
    EXPECT_EQ(h.ecfru[2][1], 0.33);
    for (auto* a : {&h.ecgl, &h.ecglu, &h.ecfru, &h.eclac, &h.ecgly}) EXPECT_EQ((*a)[3][0], 0);

    const std::vector<MiSeries> all = miseries();
    for (std::size_t s = 0; s < all.size(); s++) {
        const MiSeries& m = all[s];
        EXPECT_EQ(h.nmi[m.slot], m.n) << m.name;
        for (int t = 0; t < 5; t++) {
            const bool given = std::find(m.order.begin(), m.order.end(), t) != m.order.end();
            for (int k = 0; k < m.width; k++) {
                const std::string where =
                    std::string(m.name) + "[" + std::to_string(t) + "][" + std::to_string(k) + "]";
                if (given && k < m.n) {
                    EXPECT_NEAR(m.at(t, k, 0), mimean(static_cast<int>(s), t, k), 1e-12) << where;
                    EXPECT_EQ(m.at(t, k, 2), misd(k)) << where;
                    EXPECT_EQ(m.at(t, k, 1), k == 0 ? 0.01 : misd(k)) << where;
                } else {
                    for (int j = 0; j < 3; j++) EXPECT_EQ(m.at(t, k, j), 0) << where << " " << j;
                }
            }
        }
    }
}

TEST_F(ReadExp, NoSamplingTimeGivesOneTimePointAndNoRecords)
{
    const std::string text = "2\n-1 no sampling\n1\n1\n500\nheading\n"
                             "glc 10 0.004\nglu 1 0.1\nlac 2 0.2\ngly 3 0.3\nfru 4 0.4\n"
                             "mi\nGlc 7\nFru 7\nGly 3\nGly14 7\nGly36 7\nLac 4\nGlu25 6\nGlu24 6\nSorb 7\n";
    bool ok = false;
    // No record can be given, so no time-0 fractions are missed.
    EXPECT_EQ(read(write(text), ok), "");
    ASSERT_TRUE(ok);
    EXPECT_EQ(horse.ntime, 1);
    EXPECT_EQ(horse.texp[0], 0);
    EXPECT_EQ(cellmil, 500);
    EXPECT_EQ(horse.ecgl[0][0], 10);
    EXPECT_EQ(horse.ecgl[0][1], 0.01);
    EXPECT_EQ(horse.ecfru[0][0], 4);
    EXPECT_EQ(horse.ecgl[1][0], 0);
    EXPECT_EQ(horse.nmi[14], 3);
    EXPECT_EQ(horse.nmi[17], 7);
    for (const MiSeries& m : miseries())
        for (int t = 0; t < 5; t++)
            for (int k = 0; k < m.width; k++) EXPECT_EQ(m.at(t, k, 0), 0) << m.name;
}

// A mass-isotopomer series of a file with one sampling time: its count, then
// the record of time 0 (when means are given) and of the sampling time, each
// entry with SD sd.
std::string series(std::size_t n, const std::vector<double>& at0, const std::vector<double>& at1, double sd = 0.01)
{
    std::ostringstream text;
    text << n << "\n";
    auto record = [&](int t, const std::vector<double>& means) {
        text << t << " t" << t;
        for (double m : means) text << " " << m;
        for (std::size_t k = 0; k < means.size(); k++) text << " " << sd;
        text << "\n";
    };
    if (!at0.empty()) record(0, at0);
    record(1, at1);
    return text.str();
}

// One sampling time, outside glucose and fructose as given (time-0 means of
// the two concentrations, then the two series), every other series without
// mass isotopomers.
std::string onesample(const std::string& glucose, const std::string& fructose, const char* g = "10",
                      const char* f = "2")
{
    std::ostringstream text;
    text << "2 rate\n5 -1 minutes\n0.5 Vi\n0.25 Vm\n7 8 cells\nheading\n"
         << "glc " << g << " 9 0.5 0.4\nglu 1 2 0.1 0.2\nlac 0 1 0.01 0.1\ngly 0 0.5 0.01 0.05\nfru " << f
         << " 1.5 0.1 0.1\nmass isotopomers\nGlc " << glucose << "Fru " << fructose;
    for (const char* name : {"Gly", "Gly14", "Gly36", "Lac", "Glu25", "Glu24", "Sorb"})
        text << name << " 0\n0 t0\n1 t1\n";
    return text.str();
}
const std::string labelled_glucose = series(7, {0.5, 0, 0.5, 0, 0, 0, 0}, {0.5, 0, 0.5, 0, 0, 0, 0});
const std::string unlabelled_fructose = series(1, {1}, {1});

// A file is read into an empty experiment: what it does not give is empty, so
// not scored, whatever the file read before it gave.
TEST_F(ReadExp, EveryReadStartsFromAnEmptyExperiment)
{
    // Glucose with two mass isotopomers, fructose with one.
    const std::string sparse = onesample(series(2, {0.5, 0.5}, {0.9, 0.1}, 0.03), unlabelled_fructose);
    bool ok = false;
    EXPECT_EQ(read(write(sparse), ok), "");
    ASSERT_TRUE(ok);
    const std::vector<char> alone = snapshot();
    EXPECT_EQ(horse.emgl[1][1][0], 0.1);
    EXPECT_EQ(horse.emgl[1][1][1], 0.03);

    for (const std::string& before : {wellformed(), sparse}) {
        read(write(before), ok);
        ASSERT_TRUE(ok);
        read(write(sparse), ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(snapshot() == alone);
        // Never given here: series, their counts, later records, entries past
        // the count, the third slot of a concentration, times.
        EXPECT_EQ(horse.ntime, 2);
        EXPECT_EQ(horse.texp[3], 0);
        EXPECT_EQ(horse.ecgl[2][0], 0);
        EXPECT_EQ(horse.ecgl[0][2], 0);
        EXPECT_EQ(horse.nmi[14], 0);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(horse.emgly[1][0][j], 0);
            EXPECT_EQ(horse.emgl[1][2][j], 0);
            EXPECT_EQ(horse.emgl[2][0][j], 0);
            EXPECT_EQ(horse.emfru[0][1][j], 0);
            EXPECT_EQ(horse.emsorb[1][0][j], 0);
        }
    }
}

// The outside sugars' isotopomers start at their time-0 concentration times
// their time-0 fractions: fractions that miss 1 by more than 0.1 % are said,
// once a read, and the file is read as it stands. A sugar that is not there
// at time 0 has no fractions to miss 1, however its 0 is written.
TEST_F(ReadExp, TimeZeroFractionsOfTheSugarsThatDoNotSumToOneAreSaid)
{
    struct Case {
        const char* what;
        std::string glucose, fructose;
        const char *g, *f;  // time-0 concentrations, as written
        struct Note {
            int line;
            const char *species, *sum;
        };
        std::vector<Note> said;
    };
    const std::vector<double> at1 = {1, 0, 0, 0, 0, 0, 0}, none = {0, 0, 0, 0, 0, 0, 0};
    auto glucose = [&](std::vector<double> at0) { return series(7, at0, at1); };
    const Case cases[] = {
        {"both sum to 1", labelled_glucose, unlabelled_fructose, "10", "2", {}},
        {"glucose short", glucose({0.5, 0, 0.45, 0, 0, 0, 0}), unlabelled_fructose, "10", "2", {{14, "glucose", "0.95"}}},
        {"glucose over", glucose({0.5, 0, 0.6, 0, 0, 0, 0}), unlabelled_fructose, "10", "2", {{14, "glucose", "1.1"}}},
        {"within 0.1 %", glucose({0.5, 0, 0.4991, 0, 0, 0, 0}), series(7, {1, 0, 0, 0, 0, 0, 0.0009}, at1), "10",
         "2", {}},
        {"just past 0.1 %", glucose({0.5, 0, 0.4989, 0, 0, 0, 0}), series(7, {1, 0, 0, 0, 0, 0, 0.0011}, at1), "10",
         "2", {{14, "glucose", "0.9989"}, {17, "fructose", "1.0011"}}},
        {"fructose in percent", labelled_glucose, series(1, {90}, {90}), "10", "2", {{17, "fructose", "90"}}},
        {"no record of time 0", series(7, {}, at1), series(0, {}, {}), "10", "2",
         {{13, "glucose", "0"}, {15, "fructose", "0"}}},
        {"a little fructose without fractions", labelled_glucose, series(7, none, at1), "10", "1e-9",
         {{17, "fructose", "0"}}},
        // Not there at time 0: no note, whatever the other sugar.
        {"no sugar at time 0", series(7, {}, at1), series(0, {}, {}), "0", "0", {}},
        {"only fructose at time 0", series(0, {}, {}), unlabelled_fructose, "0", "2", {}},
        {"glucose 0 with fractions of 0", glucose(none), unlabelled_fructose, "0", "2", {}},
        {"glucose -0", glucose(none), unlabelled_fructose, "-0", "2", {}},
        {"fructose 0.0 without a record of time 0", labelled_glucose, series(7, {}, at1), "10", "0.0", {}},
        {"fructose 0e3 with fractions of 0", labelled_glucose, series(7, none, at1), "10", "0e3", {}},
        {"fructose too small for a double", labelled_glucose, series(7, none, at1), "10", "1e-400", {}},
        {"both 0, fractions of 0", glucose(none), series(7, none, at1), "0", "-0.0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const std::string path = write(onesample(c.glucose, c.fructose, c.g, c.f));
        std::string said;
        for (const auto& n : c.said) said += note(path, n.line, n.species, n.sum);
        EXPECT_EQ(read(path, ok), said);
        EXPECT_TRUE(ok);
        EXPECT_EQ(horse.ecgl[0][0], std::strtod(c.g, nullptr));
        EXPECT_EQ(horse.ecfru[0][0], std::strtod(c.f, nullptr));
    }
    // The fractions are kept as given.
    bool ok = false;
    read(write(onesample(glucose({0.5, 0, 0.45, 0, 0, 0, 0}), unlabelled_fructose)), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(horse.emgl[0][2][0], 0.45);
}

TEST_F(ReadExp, TimeZeroBeforeTheTerminatorIsASamplingTime)
{
    bool ok = false;
    read(write(replaced(wellformed(), "30 60 -1", "0 60 -1")), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(horse.ntime, 3);
    // Equal to the time zero added in front: a time may repeat the one before it and is refused
    // only when it is earlier.
    EXPECT_EQ(horse.texp[1], 0);
    EXPECT_EQ(horse.texp[2], 3600);
}

TEST_F(ReadExp, TimesOverTwoLinesAndUnusedCellCountsOfZeroAreRead)
{
    // The time list is read word by word and may go on over lines; only the
    // last cell count is used, so the others may be anything.
    std::string text = replaced(wellformed(), "30 60 -1 minutes", "30\n60 -1 minutes");
    text = replaced(text, "1000 1100 1200", "0 -5 1200");
    bool ok = false;
    const std::string path = write(text);
    EXPECT_EQ(read(path, ok), notes_on_wellformed(path, 1));
    ASSERT_TRUE(ok);
    EXPECT_EQ(horse.ntime, 3);
    EXPECT_EQ(horse.texp[2], 3600);
    EXPECT_EQ(Vi, 1.25);
    EXPECT_EQ(cellmil, 1200);
}

TEST_F(ReadExp, MissingOrMalformedFileIsRefusedAndChangesNothing)
{
    const std::string good = wellformed();
    // Each refusal names the line of what was found, then says what was
    // expected there; 0 for a file without a line.
    struct Case {
        std::string text;
        int line;
        std::string says;  // how the message goes on after the line
    } cases[] = {
        {replaced(good, "0.5 rate", "abc rate"), 1, "the rate scale dt is not a number: \"abc\"\n"},
        {"", 0, "the file is empty\n"},
        {"0.5\n30 60", 2,
         "the file ends before sampling time 3 or the negative number that ends the sampling times"},
        {replaced(good, "30 60 -1", "30 60 minutes"), 2,
         "sampling time 3 or the negative number that ends the sampling times is not a number: \"minutes\""},
        {replaced(good, "30 60 -1", "10 20 30 40 50 -1"), 2,
         "more than four sampling times before the negative number that ends them: the fifth is 50\n"},
        {replaced(good, "30 60 -1", "60 30 -1"), 2,
         "sampling time 2 (30 min) is earlier than sampling time 1 (60 min)\n"},
        {replaced(good, "1.25 Vi", "1.25x Vi"), 3, "the cytosolic volume Vi is not a number: \"1.25x\"\n"},
        {replaced(good, "1000 1100 1200", "1000 1100"), 5,
         "the cell amount at time point 2, the last one, is not a number: \"cells\"; line 2 gives 2 sampling times, "
         "so 3 cell amounts are read, one per time point: check line 2 if line 5 holds fewer\n"},
        {replaced(good, "glu 1 2 3", "glu 1 two 3"), 8,
         "the mean of the glutamate concentration at time point 1 is not a number: \"two\"; line 2 gives 2 sampling "
         "times, so each concentration line holds 3 means and 3 standard deviations: check line 2 if the lines hold "
         "more or fewer\n"},
        {replaced(good, "0.11 0.12 0.13", "0.11 0.12"), 10,
         "the standard deviation of the lactate concentration at time point 2 is not a number: \"gly\"; line 2"},
        {replaced(good, "emlaclabel 4", "emlaclabel 5"), 32,
         "the count of the lactate mass isotopomers is 5; it must be 0 to 4; line 2 gives 2 sampling times, so each "
         "concentration line holds 3 means and 3 standard deviations, and each isotopomer block ends with the record "
         "of time point 2: check line 2 if the file holds more or fewer\n"},
        {replaced(good, "emgllabel 7", "emgllabel -1"), 14,
         "the count of the glucose mass isotopomers is -1; it must be 0 to 7"},
        {replaced(good, "emglu25label 6", "emglu25label 2.5"), 36,
         "the count of the glutamate fragment C2-C5 mass isotopomers is not a whole number: \"2.5\""},
        {replaced(good, "1 t1emgly36", "5 t1emgly36"), 30,
         "the time index of a record of the glycogen fragment C3-C6 mass isotopomers is 5; it must be 0 to 4; line 28 "
         "gives the count 7, so each record holds 7 means and 7 standard deviations: check line 28 if the records "
         "hold more or fewer; line 2 gives 2 sampling times, so each isotopomer block ends with the record of time "
         "point 2: check line 2 if the blocks hold more or fewer records\n"},
        {replaced(good, "0 t0emglu24", "-1 t0emglu24"), 41,
         "the time index of a record of the glutamate fragment C2-C4 mass isotopomers is -1; it must be 0 to 4; line 2 "
         "gives 2 sampling times, so each concentration line"},
        {replaced(good, "2 t2emgly 2.2", "2 t2emgly 2.2x"), 23,
         "the mean of the glycogen mass isotopomer m0 at time point 2 is not a number: \"2.2x\"; line 20 gives the "
         "count 3, so each record holds 3 means and 3 standard deviations: check line 20 if the records hold more or "
         "fewer\n"},
        {replaced(good, "emgly14label 0", "emgly14label 0\n0 t0emgly14 0.5"), 25,
         "the time index of a record of the glycogen fragment C1-C4 mass isotopomers is not a whole number: \"0.5\"; "
         "line 24 gives the count 0, so each record is its time index and word alone: check line 24 if the records "
         "hold more; line 2"},
        {good.substr(0, good.rfind("4 t4emsorb")), 46,
         "the file ends before the time index of a record of the combined glucose and fructose mass isotopomers; "
         "line 44 gives the count 7"},
        {good.substr(0, good.size() - 8), 47,
         "the file ends before the standard deviation of the combined glucose and fructose mass isotopomer m"},
        // Scales, volumes and the cell amount that must be above 0.
        {replaced(good, "0.5 rate", "0 rate"), 1, "the rate scale dt is 0; it must be above 0\n"},
        {replaced(good, "0.5 rate", "-2.5 rate"), 1, "the rate scale dt is -2.5; it must be above 0\n"},
        {replaced(good, "1.25 Vi", "0 Vi"), 3, "the cytosolic volume Vi is 0; it must be above 0\n"},
        {replaced(good, "1.25 Vi", "-1.25 Vi"), 3, "the cytosolic volume Vi is -1.25; it must be above 0\n"},
        {replaced(good, "0.125 Vm", "0 Vm"), 4, "the mitochondrial volume Vm is 0; it must be above 0\n"},
        {replaced(good, "0.125 Vm", "-0.125 Vm"), 4, "the mitochondrial volume Vm is -0.125; it must be above 0\n"},
        {replaced(good, "1000 1100 1200", "1000 1100 0"), 5,
         "the cell amount at time point 2, the last one, is 0; it must be above 0; line 2"},
        {replaced(good, "1000 1100 1200", "1000 1100 -1200"), 5,
         "the cell amount at time point 2, the last one, is -1200; it must be above 0"},
        // A time line without its negative terminator runs on into the volumes.
        {replaced(good, "30 60 -1 minutes", "30 60"), 3,
         "the value 1.25 was read as sampling time 3, since no negative number ends the sampling times on line 2\n"},
        {replaced(good, "30 60 -1 minutes", "0.25 0.5 0.75 1"), 3,
         "the value 1.25 was read as sampling time 5, since no negative number ends the sampling times on line 2\n"},
        // A word longer than any file needs.
        {replaced(good, "glc 10", std::string(InputFile::maxword + 1, 'g') + " 10"), 7,
         "a word of more than 4096 characters stands where the label of the glucose concentration line was expected\n"},
        {replaced(good, "0.5 rate", std::string(1000000, '5')), 1,
         "a word of more than 4096 characters stands where the rate scale dt was expected\n"},
    };
    bool ok = true;
    const std::vector<char> before = snapshot();
    const std::string missing = (dir / "none").string();
    const std::string said = read(missing, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(said, "Experimental data file " + missing + " cannot be opened (No such file or directory)\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string path = write(c.text);
        const std::string out = read(path, ok);
        EXPECT_FALSE(ok);
        const std::string where = c.line > 0 ? ", line " + std::to_string(c.line) : "";
        EXPECT_EQ(out.rfind("Experimental data file " + path + where + ": " + c.says, 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(out.back(), '\n');
        EXPECT_TRUE(snapshot() == before);
    }
    // A good file afterwards is read as usual.
    read(write(good), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(horse.ntime, 3);
}

// The text with its line n (from 1) replaced by the given text, or removed
// when there is none.
std::string with_line(const std::string& text, int n, const char* by)
{
    std::istringstream in(text);
    std::string out, line;
    for (int at = 1; std::getline(in, line); at++)
        if (at != n) out += line + "\n";
        else if (by) out += std::string(by) + "\n";
    return out;
}

// The example's first experiment, made wrong one line at a time: the refusal
// names the line where the reader stopped and what it expected there, and
// where the number of sampling times or a count decided how many numbers the
// lines hold, it points at the line that gave them.
TEST_F(ReadExp, MalformedExampleIsSaidByLineInTheWordsOfTheFormat)
{
    std::ifstream in(fs::path(NERIVO_EXAMPLES) / "edata" / "ea1");
    std::ostringstream example;
    example << in.rdbuf();
    ASSERT_EQ(example.str().substr(0, 4), "2.5 ");
    const std::string concentrations4 = "line 2 gives 3 sampling times, so each concentration line holds 4 means and "
                                        "4 standard deviations";
    const std::string blocks4 = concentrations4 + ", and each isotopomer block ends with the record of time point 3";
    const std::string records4 = "line 2 gives 3 sampling times, so each isotopomer block ends with the record of "
                                 "time point 3: check line 2 if the blocks hold more or fewer records";
    struct Case {
        int line;        // the line changed
        const char* by;  // its new text, none to remove it
        int at;          // the line the refusal names
        std::string says;
    } cases[] = {
        // No sampling time: every later line is read with one time point.
        {2, "-1", 9,
         "the count of the fructose mass isotopomers is not a whole number: \"0.164077\"; line 2 gives 0 sampling "
         "times, so each concentration line holds 1 mean and 1 standard deviation, and an isotopomer block is its "
         "label and count alone: check line 2 if the file holds more"},
        // The glycogen concentration line left out: the fructose line is sought
        // in the heading of the isotopomer blocks.
        {10, nullptr, 11,
         "the mean of the fructose concentration at time point 0 is not a number: \"label,\"; " + concentrations4 +
             ": check line 2 if the lines hold more or fewer"},
        {2, "0.5 1 2 3 -1", 5,
         "the cell amount at time point 4, the last one, is not a number: \"cells,\"; line 2 gives 4 sampling times, "
         "so 5 cell amounts are read, one per time point: check line 2 if line 5 holds fewer"},
        {2, "0.5 1 -1", 8,
         "the mean of the glutamate concentration at time point 1 is not a number: \"glutamate\"; line 2 gives 2 "
         "sampling times, so each concentration line holds 3 means and 3 standard deviations: check line 2 if the "
         "lines hold more or fewer"},
        {2, "0.5 1\n-1", 9,
         "the mean of the glutamate concentration at time point 1 is not a number: \"glutamate\"; lines 2 to 3 give 2 "
         "sampling times, so each concentration line holds 3 means and 3 standard deviations: check lines 2 to 3 if "
         "the lines hold more or fewer"},
        {2, "0.5 1 2", 3,
         "the value 0.6 was read as sampling time 4, since no negative number ends the sampling times on line 2"},
        {3, "0,6 Vi", 3, "the cytosolic volume Vi is not a number: \"0,6\""},
        {7, "glucose 10 9.84786 9,91804 8.77161   0.5 0.492393 0.495902 0.438581", 7,
         "the mean of the glucose concentration at time point 2 is not a number: \"9,91804\"; " + concentrations4 +
             ": check line 2 if the lines hold more or fewer"},
        // A standard deviation missing from the glucose record of time point 0.
        {14, "0 t0  0.5 0 0.5 0 0 0 0   0.01 0.01 0.01 0.01 0.01 0.01", 15,
         "the time index of a record of the glucose mass isotopomers is not a whole number: \"t1\"; line 13 gives the "
         "count 7, so each record holds 7 means and 7 standard deviations: check line 13 if the records hold more or "
         "fewer; " + records4},
        // A count one short of the records.
        {43, "glu25 5", 44,
         "the time index of a record of the glutamate fragment C2-C5 mass isotopomers is not a whole number: "
         "\"0.01\"; line 43 gives the count 5, so each record holds 5 means and 5 standard deviations: check line 43 "
         "if the records hold more or fewer; " + records4},
        {38, "lactate 5", 38,
         "the count of the lactate mass isotopomers is 5; it must be 0 to 4; " + blocks4 +
             ": check line 2 if the file holds more or fewer"},
        {27, "5 t3  0.712482 0 0.286492 0 0 0 0   0.01 0.01 0.01 0.01 0.01 0.01 0.01", 27,
         "the time index of a record of the glycogen mass isotopomers is 5; it must be 0 to 4; line 23 gives the "
         "count 7, so each record holds 7 means and 7 standard deviations: check line 23 if the records hold more or "
         "fewer; " + records4},
        {57, "3 t3  0.532427 0 0.467802 0.00737246", 57,
         "the file ends before the mean of the combined glucose and fructose mass isotopomer m4 at time point 3; line "
         "53 gives the count 7, so each record holds 7 means and 7 standard deviations: check line 53 if the records "
         "hold more or fewer"},
    };
    const std::string path = write(example.str());
    bool ok = false;
    EXPECT_EQ(read(path, ok), "");
    ASSERT_TRUE(ok);
    const std::vector<char> before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + (c.by ? c.by : "removed"));
        write(with_line(example.str(), c.line, c.by));
        EXPECT_EQ(read(path, ok),
                  "Experimental data file " + path + ", line " + std::to_string(c.at) + ": " + c.says + "\n");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(snapshot() == before);
    }
}

// The full-output time course counts each interval between sampling times in
// one-second steps with an int: an interval of more than 2147483646 s (about
// 35791394.1 min) is refused, whatever the times themselves.
TEST_F(ReadExp, IntervalBetweenSamplingTimesMustBeCountableInSeconds)
{
    struct Case {
        const char* times;  // in place of "30 60 -1"
        const char* says;   // "" when the file is read
    } cases[] = {
        {"35791394 35791394 -1", ""},                      // 2147483640 s, then none
        {"1 35791395 -1", ""},                             // an interval of 2147483640 s ends past 2^31 s
        {"35791394 60000000 -1", ""},
        {"35791394.2 35791395 -1",
         "sampling time 1 (3.57914e+07 min) lies more than 2147483646 s after the one before it: a time course cannot "
         "count its one-second steps\n"},           // 2147483652 s
        {"1 35791395.2 -1", "sampling time 2 (3.57914e+07 min) lies more than 2147483646 s"},
        {"1e8 2e8 -1", "sampling time 1 (1e+08 min) lies more than 2147483646 s"},
        {"1e307 2e307 -1", "sampling time 1 (1e+307 min) lies more than 2147483646 s"},  // no double in seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times);
        bool ok = !*c.says;
        const std::string path = write(replaced(wellformed(), "30 60 -1", c.times));
        const std::string out = read(path, ok);
        if (*c.says) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out.rfind("Experimental data file " + path + ", line 2: " + c.says, 0), 0u) << out;
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out, notes_on_wellformed(path));
            EXPECT_EQ(horse.ntime, 3);
        }
    }
    // A time list without its terminator that runs on into a large volume.
    bool ok = true;
    const std::string path = write(replaced(replaced(wellformed(), "30 60 -1 minutes", "30 60"), "1.25 Vi", "1e9 Vi"));
    EXPECT_EQ(read(path, ok), "Experimental data file " + path +
                                  ", line 3: the value 1e+09 was read as sampling time 3, since no negative number "
                                  "ends the sampling times on line 2\n");
    EXPECT_FALSE(ok);
}

// A file that cannot be opened is said with the system's reason.
TEST_F(ReadExp, FileThatCannotBeOpenedIsSaidWithTheReason)
{
    const std::vector<char> before = held_after_a_good_file();
    std::ofstream((dir / "plain").string()) << "a file, not a directory\n";
    struct Case {
        const char* what;
        std::string path;
        bool fewer_files;  // no file descriptor left to open it with
        const char* reason;
    };
    std::vector<Case> cases = {
        {"missing", (dir / "none").string(), false, "No such file or directory"},
        {"a file on the way", (dir / "plain" / "ea1").string(), false, "Not a directory"},
    };
#ifndef NERIVO_SANITIZED
    // The sanitizers' own checks need descriptors of their own.
    cases.push_back({"no descriptor left", (dir / "ea1").string(), true, "Too many open files"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildOutcome r = run_in_child(
            [&] {
                if (c.fewer_files) {
                    // The lowest free descriptor becomes the limit, so no more can be opened.
                    const int lowest = dup(0);
                    close(lowest);
                    const rlimit l{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
                    if (setrlimit(RLIMIT_NOFILE, &l) != 0) _exit(126);
                }
                std::cout << (horse.readExp(c.path) ? "read" : "refused") << std::endl;
                std::cout << (snapshot() == before ? "unchanged" : "changed") << std::endl;
            },
            0, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  "Experimental data file " + c.path + " cannot be opened (" + c.reason + ")\nrefused\nunchanged\n");
    }
}

TEST_F(ReadExp, ByteOrderMarkAtTheStartIsSkipped)
{
    bool ok = false;
    const std::string path = write("\xEF\xBB\xBF" + wellformed());
    EXPECT_EQ(read(path, ok), notes_on_wellformed(path));
    ASSERT_TRUE(ok);
    EXPECT_EQ(dt, 0.5);
    EXPECT_EQ(horse.texp[2], 3600);
    EXPECT_EQ(horse.ecfru[2][1], 0.33);
}

TEST_F(ReadExp, WordQuotedInAMessageShowsControlBytesEscaped)
{
    // A NUL would cut the line of the message short.
    bool ok = true;
    const std::string path = write(replaced(wellformed(), "1.25 Vi", std::string("1\0""2", 3) + " Vi"));
    EXPECT_EQ(read(path, ok),
              "Experimental data file " + path + ", line 3: the cytosolic volume Vi is not a number: \"1\\x002\"\n");
    EXPECT_FALSE(ok);
}

TEST_F(ReadExp, OnlyARegularFileIsReadAndNothingBlocks)
{
    const std::vector<char> before = held_after_a_good_file();
    bool ok = false;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* kind;
    } cases[] = {
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "a directory"},
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a named pipe"},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "eb";
        fs::remove_all(p);
        c.make(p);
        ok = true;
        EXPECT_EQ(read(p.string(), ok),
                  "Experimental data file " + p.string() + " is " + c.kind + ", not a regular file\n");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(snapshot() == before);
    }
}

TEST_F(ReadExp, FileThatCannotBeReadIsRefused)
{
    // /proc/self/mem is a regular file whose first page cannot be read.
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    const std::vector<char> before = held_after_a_good_file();
    bool ok = false;
    const fs::path p = dir / "eb";
    fs::create_symlink("/proc/self/mem", p);
    EXPECT_EQ(read(p.string(), ok),
              "Experimental data file " + p.string() + ": the file could not be read (Input/output error)\n");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(snapshot() == before);
}

}  // namespace
