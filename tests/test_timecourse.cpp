// The time-course files of a run with full output: what each file holds after
// an experiment, line by line and field by field, and how the intervals are
// stepped.
#include "concentrations.h"
#include "directory_lock.h"
#include "driver.h"
#include "objective.h"
#include "fluxes.h"
#include "ldistr.h"
#include "metabolites.h"
#include "network.h"
#include "parray.h"
#include "reports.h"
#include "runstate.h"
#include "scales.h"
#include "state.h"
#include "stiffbridge.h"
#include "tasks.h"
#include "timecourse.h"

#include "child_run.h"
#include "measured_data.h"
#include "placement_calls.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const double G = 10.0;  // outside glucose at time 0
const double failed = 9999999.0;
SolverEnd (*const realsolver)(double) = intervalsolver;

// Stand-in for the solver: outside glucose (unlabelled) and AMP grow by one per
// second, so every line tells how long the state has been integrated; the rates
// become a pattern numbered by the call, flx[i] = i*i + 1000*call. Like the real
// right-hand side it leaves the species views on a scratch vector of garbage.
// A call that fails stops a quarter of a second after its start.
struct Stepper {
    static std::vector<double> lengths;
    static std::vector<int> script;  // results of the calls, 0 once used up
    static double scratch[N$];
    static void (*during)();  // called after every call, when set

    static SolverEnd advance(double seconds)
    {
        lengths.push_back(seconds);
        yy[horse.egluc.ind] += seconds;
        yy[namp] += seconds;
        const double call = static_cast<double>(lengths.size());
        for (int i = 0; i < nflx; i++) flx[i] = i * i + 1000 * call;
        for (double& v : scratch) v = 1e6;
        horse.setiso(scratch);
        if (during != nullptr) during();
        const std::size_t n = lengths.size() - 1;
        const int result = n < script.size() ? script[n] : 0;
        return {result, result == 1 ? 0.25 : seconds};
    }
};
std::vector<double> Stepper::lengths;
std::vector<int> Stepper::script;
double Stepper::scratch[N$];
void (*Stepper::during)() = nullptr;

std::vector<std::string> lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);
    return all;
}

std::string content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fields of a line in which every field is followed by ";". A line that
// does not end with ";" gets a last field "<unterminated>".
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> f;
    std::string::size_type from = 0;
    for (std::string::size_type at; (at = line.find(';', from)) != std::string::npos; from = at + 1)
        f.push_back(line.substr(from, at - from));
    if (from != line.size()) f.push_back("<unterminated>");
    return f;
}

double number(const std::string& field)
{
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    EXPECT_TRUE(!field.empty() && *end == '\0') << "not a number: \"" << field << "\"";
    return v;
}

// A number as the time-course files write it.
std::string text(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// The rates flx of a fresh right-hand-side evaluation at the state y.
std::vector<double> rates_at(const std::vector<double>& y)
{
    std::vector<double> state(y), derivatives(N$);
    horse.distrkinetic(state.data(), derivatives.data());
    horse.setiso(yy);
    return std::vector<double>(flx, flx + nflx);
}

// Where keep_state (a hook of the stand-in) keeps the state after every call.
std::vector<std::vector<double>>* states_after_calls = nullptr;
void keep_state() { states_after_calls->emplace_back(yy, yy + N$); }

class TimeCourse : public testing::Test {
protected:
    std::unique_ptr<ScratchDir> scratch;

    void SetUp() override
    {
        scratch = std::make_unique<ScratchDir>("timecourse", true);
        ASSERT_TRUE(scratch->made());
        fs::create_directories("output/kin");

        for (int i = 0; i < nNV; i++) Problem.nv[i] = 1.0;
        for (int i = 0; i < numx; i++) {
            xx[i] = xinit1[i] = 1.0;
            Parray::namex[i] = "x" + std::to_string(i);
        }
        for (int i = 0; i < nflx; i++) Parray::namef[i] = "f" + std::to_string(i);
        dt = Vi = Vm = cellmil = 1.0;
        conditionflag = 0;
        fulloutput = 1;
        numb = 0;
        cleardata();
        horse.emgl[0][0][0] = 1.0;  // outside glucose unlabelled
        Stepper::lengths.clear();
        Stepper::script.clear();
        Stepper::during = nullptr;
        intervalsolver = Stepper::advance;
    }
    void TearDown() override
    {
        intervalsolver = realsolver;
        fulloutput = 0;
        numb = 0;
        scratch.reset();
    }

    // Sampling times in seconds; the glucose measured at each is what the
    // stand-in makes of a state integrated exactly that long, so every term of
    // a correctly timed run is 0.
    void times(const std::vector<double>& texp)
    {
        horse.ntime = static_cast<int>(texp.size());
        for (std::size_t t = 0; t < texp.size(); t++) {
            horse.texp[t] = texp[t];
            horse.ecgl[t][0] = G + texp[t];
            horse.ecgl[t][1] = horse.eclac[t][1] = horse.ecgly[t][1] = 1.0;
        }
    }
    double run(int exper, std::string* console = nullptr)
    {
        testing::internal::CaptureStdout();
        const double xi = horse.integrbs(exper);
        const std::string said = testing::internal::GetCapturedStdout();
        if (console) *console = said;
        return xi;
    }
    static fs::path file(const char* kind, const char* label, int n = 0)
    {
        return fs::path("output/kin") / (std::string(kind) + label + "_" + std::to_string(n) + ".csv");
    }
    // The line that says that none of the three files of an experiment is saved.
    static std::string not_saved(const char* label)
    {
        return "The time course of experiment " + std::string(label) + " is not saved: none of its three files (" +
               file("kin", label).string() + ", " + file("kinf", label).string() + ", " +
               file("label", label).string() + ") is written, and those of an earlier run stay as they were\n";
    }
};

// The label line of the eight series as written for a hand-made state.
class LabelLine : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0);
    void SetUp() override { horse.setiso(y.data()); }
    void TearDown() override { horse.setiso(yy); }
    double* block(int ind) { return y.data() + ind; }
};

const char* const label_header =
    "Glc(m0);Glc(m1);Glc(m2);Glc(m3);Glc(m4);Glc(m5);Glc(m6);;"
    "Lac(m0);Lac(m1);Lac(m2);Lac(m3);;"
    "Gly(m0);Gly(m1);Gly(m2);Gly(m3);Gly(m4);Gly(m5);Gly(m6);;"
    "Gly14(m0);Gly14(m1);Gly14(m2);Gly14(m3);Gly14(m4);Gly14(m5);Gly14(m6);;"
    "Gly36(m0);Gly36(m1);Gly36(m2);Gly36(m3);Gly36(m4);Gly36(m5);Gly36(m6);;"
    "Glu25(m0);Glu25(m1);Glu25(m2);Glu25(m3);Glu25(m4);Glu25(m5);;"
    "Glu24(m0);Glu24(m1);Glu24(m2);Glu24(m3);Glu24(m4);Glu24(m5);;"
    "Sorb(m0);Sorb(m1);Sorb(m2);Sorb(m3);Sorb(m4);Sorb(m5);Sorb(m6);;";

TEST_F(LabelLine, HeaderNamesEveryColumnAndSeparatesTheSeries)
{
    std::ostringstream out;
    horse.writemitimecourse(out, 1);
    EXPECT_EQ(out.str(), std::string(label_header) + "\n");
}

TEST_F(LabelLine, ValuesAreTheFractionsOfEachSeriesInItsColumns)
{
    // Outside glucose: half unlabelled, half labelled at carbon 1 (bit 5);
    // outside fructose fully labelled, as much as the glucose.
    block(horse.egluc.ind)[0] = 1;
    block(horse.egluc.ind)[32] = 1;
    block(horse.efru.ind)[63] = 2;
    // Glycogen labelled at carbon 6 only (bit 0), a quarter of it also at carbon 1.
    block(horse.glyglc.ind)[1] = 3;
    block(horse.glyglc.ind)[33] = 1;
    // Outside glutamate labelled at carbons 2 and 5 (bits 1 and 4).
    block(horse.eglut.ind)[18] = 5;
    // Outside lactate: no amount at all.
    std::ostringstream out;
    horse.writemitimecourse(out, 2);
    const std::string text = out.str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> f = fields(text.substr(0, text.size() - 1));
    const std::vector<std::string> expected = {
        "0.5", "0.5", "0", "0", "0", "0", "0", "",   // Glc
        "0", "0", "0", "0", "",                      // Lac: total 0
        "0", "0.75", "0.25", "0", "0", "0", "0", "", // Gly
        "0.75", "0.25", "0", "0", "0", "0", "0", "", // Gly14: carbons 1 to 4
        "0", "1", "0", "0", "0", "0", "0", "",       // Gly36: carbons 3 to 6
        "0", "0", "1", "0", "0", "0", "",            // Glu25: carbons 2 to 5
        "0", "1", "0", "0", "0", "0", "",            // Glu24: carbons 2 to 4
        "0.25", "0.25", "0", "0", "0", "0", "0.5", "", // Sorb: glucose and fructose
    };
    EXPECT_EQ(f, expected);
    // The series are left in the species, the fragments last computed.
    EXPECT_EQ(horse.sorb.total, 4.0);
    EXPECT_EQ(horse.glyglc.mid[1], 4.0);  // gly36
    EXPECT_EQ(horse.eglut.mid[1], 5.0);   // glu24
    EXPECT_EQ(horse.elac.total, 0.0);
}

TEST_F(TimeCourse, FilesHoldTheWholeExperimentInSecondsSinceItsStart)
{
    // A fractional interval, a zero-length one and one that starts half-way
    // through a second.
    times({0, 3, 5.5, 5.5, 8});
    std::string console;
    EXPECT_EQ(run(1, &console), 0.0);
    for (int s = 0; s < 4; s++) EXPECT_EQ(horse.xigl[s], 0.0) << "sampling time " << s + 1;
    EXPECT_EQ(Stepper::lengths, std::vector<double>({1, 1, 1, 1, 1, 0.5, 1, 1, 0.5}));
    EXPECT_EQ(console, "1\n2\n3\n1\n2\n3\n1\n2\n3\n");

    const std::vector<std::string> time = {"0", "1", "2", "3", "4", "5", "5.5", "6.5", "7.5", "8"};
    struct Layout {
        fs::path path;
        std::size_t count;  // fields per line
    };
    for (const Layout& l : {Layout{file("kin", "A1"), 1 + 79}, Layout{file("kinf", "A1"), 1 + 88},
                            Layout{file("label", "A1"), 1 + 51 + 8}}) {
        SCOPED_TRACE(l.path.string());
        const std::vector<std::string> all = lines(l.path);
        ASSERT_EQ(all.size(), 1 + time.size());
        for (std::size_t n = 0; n < all.size(); n++) {
            const std::vector<std::string> f = fields(all[n]);
            EXPECT_EQ(f.size(), l.count) << "line " << n + 1;
            if (n == 0) {
                EXPECT_EQ(f.at(0), "t");
            } else if (!f.empty()) {
                // The flux file keeps its blank after the 0 of the initial line.
                const bool blank = n == 1 && l.path.filename().string().rfind("kinf", 0) == 0;
                EXPECT_EQ(f[0], blank ? "0 " : time[n - 1]) << "line " << n + 1;
            }
        }
    }

    // The stand-in adds unlabelled glucose only: every label line shows the
    // fractions of the initial state, read from yy and not from the solver's
    // scratch copy.
    const std::vector<std::string> label = lines(file("label", "A1"));
    ASSERT_EQ(label.size(), 11u);
    std::vector<std::string> initial = fields(label[1]);
    for (std::size_t n = 2; n < label.size(); n++) {
        std::vector<std::string> f = fields(label[n]);
        ASSERT_FALSE(f.empty());
        f[0] = initial[0];
        EXPECT_EQ(f, initial) << "line " << n + 1;
    }

    // Every concentration line is the state at its time.
    const std::vector<std::string> kin = lines(file("kin", "A1"));
    for (std::size_t n = 1; n < kin.size(); n++) {
        const std::vector<std::string> f = fields(kin[n]);
        ASSERT_EQ(f.size(), 80u);
        EXPECT_EQ(number(f[1 + namp]), 1.0 + number(time[n - 1])) << "line " << n + 1;
    }
}

TEST_F(TimeCourse, HeadersName79MetabolitesAndOneColumnPerReactionOrPair)
{
    times({0, 2});
    std::vector<std::vector<double>> printed;  // the state of each step's line
    states_after_calls = &printed;
    Stepper::during = keep_state;
    run(1);
    ASSERT_EQ(printed.size(), 2u);
    std::string kin = "t;";
    for (int i = 0; i < numx; i++) kin += "x" + std::to_string(i) + ";";
    EXPECT_EQ(lines(file("kin", "A1")).at(0), kin);
    EXPECT_EQ(lines(file("label", "A1")).at(0), std::string("t;") + label_header);

    // 50 pairs and 38 irreversible reactions; the reverse rows get no column.
    std::vector<int> column;  // reaction of each flux column
    for (int i = 0; i < nflx; i++)
        if (revlist[i] != -1) column.push_back(i);
    ASSERT_EQ(column.size(), 88u);
    const std::vector<std::string> kinf = lines(file("kinf", "A1"));
    ASSERT_EQ(kinf.size(), 4u);
    const std::vector<std::string> head = fields(kinf[0]);
    ASSERT_EQ(head.size(), 89u);
    for (std::size_t c = 0; c < column.size(); c++) EXPECT_EQ(head[c + 1], "f" + std::to_string(column[c]));

    // The value of a pair is forward minus reverse; of any other reaction its
    // rate: the rates of the line's state.
    for (int step = 1; step <= 2; step++) {
        const std::vector<std::string> f = fields(kinf[1 + step]);
        ASSERT_EQ(f.size(), 89u);
        const std::vector<double> r = rates_at(printed[step - 1]);
        for (std::size_t c = 0; c < column.size(); c++) {
            const int i = column[c];
            const double expected = revlist[i] == 1 ? r[i] - r[i + 1] : r[i];
            ASSERT_TRUE(std::isfinite(expected)) << "reaction " << i;
            EXPECT_EQ(f[c + 1], text(expected)) << "step " << step << ", reaction " << i;
        }
    }
    int pairs = 0;
    for (int i : column) pairs += revlist[i] == 1;
    EXPECT_EQ(pairs, 50);
}

TEST_F(TimeCourse, SeriesWithoutAmountAreWrittenAsZero)
{
    // At time 0 lactate, glycogen and glutamate are empty; the glucose is
    // unlabelled and the fructose absent, so the combined pool is the glucose.
    times({0, 1});
    run(1);
    const std::vector<std::string> label = lines(file("label", "A1"));
    ASSERT_EQ(label.size(), 3u);
    std::vector<std::string> expected = {"0"};
    const int columns[] = {7, 4, 7, 7, 7, 6, 6, 7};
    for (int s = 0; s < 8; s++) {
        const bool labelled = s == 0 || s == 7;
        for (int k = 0; k < columns[s]; k++) expected.push_back(labelled && k == 0 ? "1" : "0");
        expected.push_back("");
    }
    EXPECT_EQ(fields(label[1]), expected);
}

TEST_F(TimeCourse, FilesAreNamedAfterTheExperimentAndTheRunNumber)
{
    struct Case {
        int exper;
        const char* label;
    };
    numb = 7;
    times({0, 1});
    for (const Case& c : {Case{1, "A1"}, Case{2, "A2"}, Case{3, "B"}}) {
        conditionflag = c.exper == 3;
        run(c.exper);
        for (const char* kind : {"kin", "kinf", "label"}) {
            EXPECT_EQ(lines(file(kind, c.label, 7)).size(), 3u) << kind << c.label;
            EXPECT_FALSE(fs::exists(file(kind, c.label, 0))) << kind << c.label;
        }
    }
}

TEST_F(TimeCourse, EveryRunCreatesItsFilesAnew)
{
    times({0, 2, 4});
    run(2);
    times({0, 3});
    run(2);
    for (const char* kind : {"kin", "kinf", "label"}) EXPECT_EQ(lines(file(kind, "A2")).size(), 1u + 1 + 3) << kind;
}

TEST_F(TimeCourse, FileThatCannotBeCreatedIsSaidOnceAndChangesNothing)
{
    times({0, 2, 3, 5});
    std::string console;
    horse.ecgl[3][0] += 2;  // the run scores 4
    const double with = run(3, &console);
    EXPECT_EQ(console, "1\n2\n1\n1\n2\n");
    const std::string focwith = foc, folwith = fol;
    const std::vector<double> state(yy, yy + N$);

    fs::remove_all("output/kin");
    for (int i = 0; i < numx; i++) xx[i] = 1.0;
    EXPECT_EQ(run(3, &console), with);
    EXPECT_EQ(with, 4.0);
    EXPECT_EQ(foc, focwith);
    EXPECT_EQ(fol, folwith);
    EXPECT_EQ(std::vector<double>(yy, yy + N$), state);
    std::string said;
    for (const char* kind : {"kin", "kinf", "label"})
        said += "Time-course file " + file(kind, "B").string() +
                " cannot be created (No such file or directory): its time course is not saved\n";
    EXPECT_EQ(console, said + not_saved("B") + "1\n2\n1\n1\n2\n");
    EXPECT_FALSE(fs::exists("output/kin"));
}

// An experiment whose files cannot be written in full (a disk that fills
// up, here a file-size limit), or whose run is killed in the middle of a
// write: no part of a time course is left, and the files of an earlier run
// stay as they were.
TEST_F(TimeCourse, ExperimentNotWrittenInFullLeavesTheFilesOfTheRunBefore)
{
    times({0, 3});
    run(1);
    const char* const kinds[] = {"kin", "kinf", "label"};
    std::vector<std::string> before;
    for (const char* kind : kinds) {
        std::ifstream in(file(kind, "A1"));
        before.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(before.back().size(), 100u);
    }
    times({0, 2});
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed in the middle of a write" : "writes fail");
        const ChildOutcome r = run_in_child([] { horse.integrbs(1); }, 100, killed);
        if (killed) {
            EXPECT_EQ(r.signal, SIGXFSZ);
        } else {
            EXPECT_EQ(r.status, 0);
            std::string said;
            for (const char* kind : kinds)
                said += "Time-course file " + file(kind, "A1").string() +
                        " could not be written in full (File too large): its time course is not saved\n";
            EXPECT_EQ(r.out, "1\n2\n" + said + not_saved("A1"));
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("output/kin")) {
            const std::string name = e.path().filename().string();
            if (!(killed && name.rfind(".nerivo-", 0) == 0)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::vector<std::string>({".lock", "kinA1_0.csv", "kinfA1_0.csv", "labelA1_0.csv"}));
        for (int k = 0; k < 3; k++) {
            std::ifstream in(file(kinds[k], "A1"));
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == before[k])
                << kinds[k] << " changed";
        }
    }
}

TEST_F(TimeCourse, AnyFailedStepFailsTheRunAndTheFirstTellsWhereItStopped)
{
    struct Case {
        std::vector<int> script;
        double result;
        double stopped_at;  // model time of the first failure
    };
    // Steps of 1, 0.5, 1 and 0.5 s, beginning at 0, 1, 1.5 and 2.5 s.
    for (const Case& c : {Case{{0, 0, 0, 1}, failed, 2.75}, Case{{1, 1, 1, 0}, failed, 0.25},
                          Case{{0, 1, 0, 0}, failed, 1.25}, Case{{0, 0, 1, 0}, failed, 1.75}, Case{{}, 0.0, 0}}) {
        Stepper::lengths.clear();
        Stepper::script = c.script;
        times({0, 1.5, 3});
        EXPECT_EQ(run(1), c.result);
        EXPECT_EQ(Stepper::lengths.size(), 4u);
        EXPECT_EQ(horse.failure.failed, c.result == failed);
        if (horse.failure.failed) {
            EXPECT_EQ(horse.failure.stopped_at, c.stopped_at);
        }
    }
}

// What a solver call leaves in the rates, the working concentrations and the
// derivative views is what the next call finds: writing a line changes
// nothing of it, though the flux line evaluates the rates of its state.
struct Left {
    std::vector<double> rates, scaled, concentrations;
    const double* derivatives;
    static Left now() { return {{flx, flx + nflx}, {fluxes, fluxes + nflx}, {xx, xx + numx}, horse.conc.diso}; }
    bool operator==(const Left& o) const
    {
        return rates == o.rates && scaled == o.scaled && concentrations == o.concentrations &&
               derivatives == o.derivatives;
    }
};
std::vector<Left> found, left;  // at the start and at the end of each call
SolverEnd watched(double seconds)
{
    found.push_back(Left::now());
    const SolverEnd r = Stepper::advance(seconds);
    fluxes[5] = 1000.0 * left.size();
    xx[7] = -1.0 * left.size();
    left.push_back(Left::now());
    return r;
}

TEST_F(TimeCourse, EverySolverCallFindsWhatTheCallBeforeItLeft)
{
    times({0, 3.5});
    found.clear();
    left.clear();
    intervalsolver = watched;
    run(1);
    ASSERT_EQ(left.size(), 4u);
    for (std::size_t n = 1; n < left.size(); n++) EXPECT_TRUE(found[n] == left[n - 1]) << "call " << n + 1;
    EXPECT_EQ(std::vector<double>(flx, flx + nflx), left.back().rates);
    EXPECT_EQ(std::vector<double>(fluxes, fluxes + nflx), left.back().scaled);
    EXPECT_EQ(lines(file("kinf", "A1")).size(), 6u);
}

// The solver itself, keeping the state it starts from first and every state
// it reaches, with what it left.
SolverEnd solver_watched(double seconds)
{
    if (states_after_calls->empty()) states_after_calls->emplace_back(yy, yy + N$);
    const SolverEnd r = realsolver(seconds);
    keep_state();
    left.push_back(Left::now());
    return r;
}

// With the solver itself, whose last evaluation in a call lies past the end of
// the call: every line of the flux file holds the rates of the state on the
// line of the concentration file, those of a fresh evaluation at it, and not
// the rates that the solver's last evaluation left.
TEST_F(TimeCourse, FluxLinesAreTheRatesOfTheStateOfTheirLine)
{
    intervalsolver = solver_watched;
    times({0, 2.5});
    std::vector<std::vector<double>> printed;  // the initial state, then the state after every call
    states_after_calls = &printed;
    left.clear();
    const double xi = run(1);
    const std::vector<double> state(yy, yy + N$), rates(flx, flx + nflx), scaled(fluxes, fluxes + nflx),
        concentrations(xx, xx + numx);
    const std::string texts = foc + fol;
    ASSERT_EQ(printed.size(), 4u);
    const std::vector<std::string> kin = lines(file("kin", "A1")), kinf = lines(file("kinf", "A1"));
    ASSERT_EQ(kinf.size(), 5u);
    ASSERT_EQ(kin.size(), 5u);
    int differ = 0;
    for (std::size_t n = 1; n < kinf.size(); n++) {
        SCOPED_TRACE("line " + std::to_string(n + 1));
        const std::vector<double>& at = printed[n - 1];
        for (int i = 0; i < numx; i++) ASSERT_EQ(fields(kin[n]).at(1 + i), text(at[i]));
        const std::vector<double> r = rates_at(at);
        const std::vector<std::string> f = fields(kinf[n]);
        ASSERT_EQ(f.size(), 89u);
        std::size_t c = 1;
        for (int i = 0; i < nflx; i++) {
            if (revlist[i] == -1) continue;
            const double at_state = revlist[i] == 1 ? r[i] - r[i + 1] : r[i];
            EXPECT_EQ(f[c], text(at_state)) << Parray::namef[i];
            if (n > 1) {
                const std::vector<double>& s = left[n - 2].rates;
                differ += f[c] != text(revlist[i] == 1 ? s[i] - s[i + 1] : s[i]);
            }
            c++;
        }
    }
    EXPECT_GT(differ, 10) << "the solver's last evaluations were at the printed states";

    // Nothing else changes: the rates are those of the solver's last call,
    // and the run without files, which evaluates nothing more, leaves the
    // same state, rates, criterion and report texts.
    EXPECT_EQ(rates, left.back().rates);
    fs::remove_all("output/kin");
    printed.clear();
    for (int i = 0; i < numx; i++) xx[i] = 1.0;
    EXPECT_EQ(run(1), xi);
    EXPECT_EQ(std::vector<double>(yy, yy + N$), state);
    EXPECT_EQ(std::vector<double>(flx, flx + nflx), rates);
    EXPECT_EQ(std::vector<double>(fluxes, fluxes + nflx), scaled);
    EXPECT_EQ(std::vector<double>(xx, xx + numx), concentrations);
    EXPECT_EQ(foc + fol, texts);
}

// One of the three files cannot be renamed into place after the others were
// found replaceable: its temporary is gone (removed by someone else while
// the run went on). One line says so: the files placed before it are of this
// run, it and those after it keep what the run before left. The file is
// reached through a symbolic link from a directory of its own, so that its
// temporary, which lies beside the file the link points at, is the only one
// there.
TEST_F(TimeCourse, FileThatCannotBePutInPlaceLeavesThoseBeforeItOfThisRun)
{
    struct Case {
        int kind;          // 0, 1, 2: kin, kinf, label
        const char* says;  // what is said of the experiment, after the file and the reason
    };
    const char* const kinds[] = {"kin", "kinf", "label"};
    const Case cases[] = {
        {0, "the time course of experiment A1 is not saved: its three files stay as they were\n"},
        {1, "the time course of experiment A1 is saved only in part: output/kin/kinA1_0.csv is of this run, "
            "output/kin/kinfA1_0.csv and output/kin/labelA1_0.csv stay as they were\n"},
        {2, "the time course of experiment A1 is saved only in part: output/kin/kinA1_0.csv and "
            "output/kin/kinfA1_0.csv are of this run, output/kin/labelA1_0.csv stays as it was\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kinds[c.kind]);
        fs::remove_all("output/kin");
        fs::remove_all("elsewhere");
        fs::create_directories("output/kin");
        fs::create_directories("elsewhere");
        Stepper::during = nullptr;
        times({0, 3});
        run(1);
        std::vector<std::string> before;
        for (const char* kind : kinds) before.push_back(content(file(kind, "A1")));

        const fs::path target = file(kinds[c.kind], "A1"), moved = fs::path("elsewhere") / target.filename();
        fs::rename(target, moved);
        fs::create_symlink(fs::absolute(moved), target);
        Stepper::during = [] {
            for (const auto& e : fs::directory_iterator("elsewhere"))
                if (e.path().filename().string().rfind(".nerivo-", 0) == 0) fs::remove(e.path());
        };
        timecourses_saved = timecourses_lost = 0;
        times({0, 2});
        std::string console;
        run(1, &console);
        EXPECT_EQ(timecourses_saved, 0);
        EXPECT_EQ(timecourses_lost, 1);
        EXPECT_EQ(console, "1\n2\nTime-course file " + target.string() +
                               " could not be put in place (No such file or directory), so " + c.says);

        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(kinds[k]);
            const std::string now = content(file(kinds[k], "A1"));
            if (k < c.kind) {
                EXPECT_EQ(lines(file(kinds[k], "A1")).size(), 1u + 3) << "not the file of this run";
            } else {
                EXPECT_TRUE(now == before[k]) << "the file of the run before changed";
            }
        }
        EXPECT_TRUE(fs::is_symlink(target));
        for (const char* dir : {"output/kin", "elsewhere"})
            for (const auto& e : fs::directory_iterator(dir))
                EXPECT_NE(e.path().filename().string().rfind(".nerivo-", 0), 0u) << "a temporary is left: " << e.path();
    }
}

// The pipes by which a run held after the rename of its first time-course
// file says so (renamed_at), and by which it is let go on (renames_go_on).
int renamed_at = -1, renames_go_on = -1;

// Renames as the system does; after the concentration file of A1 it says so
// and waits until it is let go on.
int rename_then_hold(const char* from, const char* to)
{
    const int r = ::rename(from, to);
    if (r == 0 && std::string(to) == "output/kin/kinA1_0.csv") {
        (void)write(renamed_at, "r", 1);
        char b;
        (void)read(renames_go_on, &b, 1);
    }
    return r;
}

// Two runs that put the files of one experiment in place at once: the second
// waits for the lock of output/kin, which the first holds while it renames its
// three, and says so; afterwards all three files are of the second run, none
// of the first.
TEST_F(TimeCourse, RunPuttingItsFilesInPlaceWhileAnotherDoesWaitsUntilTheOtherHasPlacedAllThree)
{
    int renamed[2], let_go[2];
    ASSERT_EQ(pipe(renamed), 0);
    ASSERT_EQ(pipe(let_go), 0);
    renamed_at = renamed[1];
    renames_go_on = let_go[0];
    const StartedChild first = start_child([this] {
        placement_calls.rename = rename_then_hold;
        times({0, 2});
        horse.integrbs(1);
    });
    char b;
    EXPECT_EQ(read(renamed[0], &b, 1), 1) << "the first run did not rename its first file";
    const StartedChild second = start_child([this] {
        placement_calls.patience = 0;
        times({0, 3});
        horse.integrbs(1);
    });
    const std::string waits =
        "Another run working in output/kin/ holds its lock output/kin/.lock: waiting until it is released\n";
    EXPECT_EQ(read_until(second, waits), "1\n2\n3\n" + waits);
    EXPECT_EQ(write(let_go[1], "g", 1), 1);
    EXPECT_EQ(finish_child(first).out, "1\n2\n");
    EXPECT_EQ(finish_child(second).out, "");
    for (const int fd : {renamed[0], renamed[1], let_go[0], let_go[1]}) close(fd);
    for (const char* kind : {"kin", "kinf", "label"})
        EXPECT_EQ(lines(file(kind, "A1")).size(), 1u + 1 + 3) << kind << ": not the file of the second run";
}

// Tasks 1 and 5 in process, on data files of one sampling time of 3 s and the
// stand-in solver: they say that the results are saved only when every
// experiment run wrote its three time-course files.
struct TaskRun {
    const char* name;
    void (*run)();
    const char* input;
    int evaluations;  // task 5 runs set 1 twice
};
struct Spoil {
    const char* what;
    void (*spoil)(int evaluations);
    int saved, lost;   // experiments of each evaluation
    const char* says;  // what the run says about it
};
struct TaskCase {
    TaskRun task;
    Spoil spoil;
};
// Named in the test list by its task and spoiling, not by its bytes.
void PrintTo(const TaskCase& c, std::ostream* out) { *out << c.task.name << ", " << c.spoil.what; }

// Read ends of named pipes held open by a case, checked after its run.
std::vector<int> pipe_readers;

// The data file edata/<name> with one sampling time, in minutes.
void sampling(const char* name, double minutes)
{
    std::ofstream f(fs::path("edata") / name);
    f << "1 dt\n" << minutes << " -1 minutes\n1 Vi\n1 Vm\n1 1 cells\nheading\n"
      << "glc 10 13 0.5 0.5\nglu 0 0 1 1\nlac 0 0 1 1\ngly 0 0 1 1\nfru 0 0 1 1\nmi\n"
         "Glc 1 0 w 1 0.01 1 w 1 0.01\n";
    for (const char* series : {"Fru", "Gly", "Gly14", "Gly36", "Lac", "Glu25", "Glu24", "Sorb"})
        f << series << " 0 1 w\n";
}

// The three experiments in order: their data files and labels.
const char* const data[] = {"ea1", "ea2", "eb"};
const char* const labels[] = {"A1", "A2", "B"};

// The working directory of a task: the three data files, set 1 and its scan.
class TaskDir : public TimeCourse {
protected:
    void SetUp() override
    {
        TimeCourse::SetUp();
        fs::create_directories("edata");
        fs::create_directories("sdata0");
        fs::create_directories("iden");
        for (const char* name : data) sampling(name, 0.05);
        // Set 1 with one fitted parameter whose scan accepted its first step:
        // task 5 runs set 1 as the largest and as the smallest factor.
        for (int k = 0; k < nNV; k++) {
            Parray::par[k] = 0;
            Parray::namepar[k] = "p" + std::to_string(k);
        }
        Parray::par[0] = 2;
        Parray::par[1] = 1;
        Parray::par[2] = -1;
        int n = 1;
        testing::internal::CaptureStdout();
        Problem.write(1, n, 5.0, 0, false);
        testing::internal::GetCapturedStdout();
        std::ofstream("iden/1") << "1 1.1 1 10 0.5\n";
        oldin = std::cin.rdbuf(answers.rdbuf());
    }
    void TearDown() override
    {
        std::cin.rdbuf(oldin);
        TimeCourse::TearDown();
    }

    std::istringstream answers;
    std::streambuf* oldin = nullptr;
};

class TimeCourseTask : public TaskDir, public testing::WithParamInterface<TaskCase> {};

TEST_P(TimeCourseTask, SaysWhetherTheTimeCoursesWereSaved)
{
    const TaskRun& t = GetParam().task;
    const Spoil& c = GetParam().spoil;
    c.spoil(t.evaluations);
    answers.str(t.input);
    testing::internal::CaptureStdout();
    t.run();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(timecourses_saved, c.saved * t.evaluations);
    EXPECT_EQ(timecourses_lost, c.lost * t.evaluations);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;

    const int runs = 3 * t.evaluations, missing = runs - c.saved * t.evaluations;
    const std::string last =
        missing == 0 ? "Results saved in: output/kin\n"
                     : "Results not all saved in output/kin: the time courses of " + std::to_string(missing) +
                           " of the " + std::to_string(runs) + " experiment runs were not written\n";
    ASSERT_GE(said.size(), last.size()) << said;
    EXPECT_EQ(said.substr(said.size() - last.size()), last) << said;
    EXPECT_EQ(said.find("Results saved in"), missing == 0 ? said.size() - last.size() : std::string::npos);
    for (const int reader : pipe_readers) {
        char b;
        EXPECT_EQ(read(reader, &b, 1), 0) << "a time course was written into a named pipe";
        close(reader);
    }
    pipe_readers.clear();
}

void nothing(int) {}
void no_output_directory(int) { fs::remove_all("output/kin"); }
// A device in place of the flux file of A2 of every evaluation: /dev/full,
// which no write would fill.
void device_for_flux_file(int evaluations)
{
    for (int run = 0; run <= evaluations; run++)
        fs::create_symlink("/dev/full", fs::path("output/kin") / ("kinfA2_" + std::to_string(run) + ".csv"));
}
// A named pipe in place of the concentration file of A1 of every evaluation.
// Its read end is held open here (in pipe_readers), so that a writer would
// not block but its writing would show.
void pipe_for_concentration_file(int evaluations)
{
    for (int run = 0; run <= evaluations; run++) {
        const fs::path p = fs::path("output/kin") / ("kinA1_" + std::to_string(run) + ".csv");
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
        pipe_readers.push_back(open(p.c_str(), O_RDONLY | O_NONBLOCK));
    }
}
void no_data_for_b(int) { fs::remove("edata/eb"); }

std::vector<TaskCase> task_cases()
{
    const TaskRun tasks[] = {{"task 1", timecourse_task, "", 1}, {"task 5", identimecourse_task, "68\n", 2}};
    const Spoil spoils[] = {
        {"all written", nothing, 3, 0, "\nB\n"},
        {"no output/kin", no_output_directory, 0, 3,
         ".csv cannot be created (No such file or directory): its time course is not saved\n"},
        {"a device in place of a file", device_for_flux_file, 2, 1,
         ".csv cannot be created (it is a character device, not a regular file): its time course is not "
         "saved\n"},
        {"a named pipe in place of a file", pipe_for_concentration_file, 2, 1,
         ".csv cannot be created (it is a named pipe, not a regular file): its time course is not saved\n"},
        {"no data file for B", no_data_for_b, 2, 0,
         "The data file edata/eb of experiment B could not be read: its criterion is the penalty 9999999\n"},
    };
    std::vector<TaskCase> all;
    for (const TaskRun& t : tasks)
        for (const Spoil& c : spoils) all.push_back({t, c});
    return all;
}

// A case's description as a test name.
std::string test_name(std::string what)
{
    for (char& ch : what)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return what;
}

INSTANTIATE_TEST_SUITE_P(Tasks, TimeCourseTask, testing::ValuesIn(task_cases()),
                         [](const testing::TestParamInfo<TaskCase>& p) {
                             return test_name(std::string(p.param.task.name) + " " + p.param.spoil.what);
                         });

// Tasks 1 and 5 say, after each evaluation, each experiment whose solver
// failed: where it stopped, that its criterion is the penalty and that its
// time course holds values past the failure. In task 1 the line comes right
// before the line that says where the results are.
TEST_F(TaskDir, TimeCourseTasksSayEachExperimentWhoseSolverFailed)
{
    const std::string says = "The solver failed in experiment A2 at 1.25 s of model time: its criterion is the "
                             "penalty 9999999, and its time course holds values past the failure\n";
    struct Case {
        const char* name;
        void (*run)();
        const char* input;
    } cases[] = {{"task 1", timecourse_task, ""}, {"task 5", identimecourse_task, "68\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three steps of 1 s an experiment: the second of A2 fails, in the
        // first evaluation only.
        Stepper::lengths.clear();
        Stepper::script = {0, 0, 0, 0, 1, 0};
        answers.str(c.input);
        answers.clear();
        testing::internal::CaptureStdout();
        c.run();
        const std::string said = testing::internal::GetCapturedStdout();
        const std::size_t at = said.find(says);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(says, at + 1), std::string::npos) << said;
        EXPECT_EQ(said.find("The solver failed"), at) << said;
        // After the evaluation's last experiment.
        EXPECT_LT(said.find("\nB\n"), at) << said;
        if (c.run == timecourse_task) {
            EXPECT_EQ(said.substr(at + says.size()), "Results saved in: output/kin\n") << said;
        } else {
            EXPECT_GT(said.rfind("\nB\n"), at) << "said after the first evaluation:\n" << said;
        }
    }
}

// Task 1 after task 5 writes its own files, numbered 0: task 5's stay.
TEST_F(TaskDir, TaskOneNumbersItsFilesZeroAfterTaskFive)
{
    answers.str("68\n");
    testing::internal::CaptureStdout();
    identimecourse_task();
    ASSERT_EQ(numb, 2);
    timecourse_task();
    const std::string said = testing::internal::GetCapturedStdout();
    for (const char* label : labels)
        for (int n = 0; n <= 2; n++)
            for (const char* kind : {"kin", "kinf", "label"})
                EXPECT_TRUE(fs::is_regular_file(file(kind, label, n))) << file(kind, label, n) << "\n" << said;
}

// Whether a file in output/kin is the lock of the directory, not a time
// course.
bool lock_file(const fs::path& p) { return p.filename() == DirectoryLock::file_name; }

// The regular files in output/kin by name, with their contents, the lock
// aside.
std::map<std::string, std::string> kin_files()
{
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator("output/kin"))
        if (e.is_regular_file() && !lock_file(e.path())) all[e.path().filename().string()] = content(e.path());
    return all;
}

const char* const kinds[] = {"kin", "kinf", "label"};

// Samples experiment label at 12 s and the other two at 3 s, and finds a
// file-size limit that the flux file of that experiment passes while every
// other file of the run fits in it, by a run of task 1 without a limit (whose
// files are removed again).
void longer_experiment(const char* label, rlim_t& limit)
{
    for (int e = 0; e < 3; e++) sampling(data[e], std::string(labels[e]) == label ? 0.2 : 0.05);
    testing::internal::CaptureStdout();
    timecourse_task();
    testing::internal::GetCapturedStdout();
    std::uintmax_t flux = 0, others = 0;
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator("output/kin"))
        if (!lock_file(e.path())) written.push_back(e.path());
    for (const fs::path& p : written) {
        const std::uintmax_t size = fs::file_size(p);
        if (p.filename() == "kinf" + std::string(label) + "_0.csv")
            flux = size;
        else
            others = std::max(others, size);
        fs::remove(p);
    }
    ASSERT_EQ(written.size(), 9u);
    ASSERT_GT(flux, 2 * others);
    limit = (flux + others) / 2;
}

// One experiment of task 1 whose time course cannot be saved whole: one of its
// three files cannot be created (a directory in its way), is not written in
// full (a file-size limit, as on a full disk) or can no longer be replaced when
// the experiment ends (a directory put in its way during the run). None of its
// three files is put in place: those of the run before stay byte for byte, the
// other experiments' files are the new ones, and the message names the
// experiment.
struct Unsaved {
    const char* what;
    const char* label;  // the experiment, sampled at 12 s, the others at 3 s
    const char* kind;   // its file that cannot be saved
    enum How { too_large, in_the_way, put_in_the_way } how;
};
void PrintTo(const Unsaved& c, std::ostream* out) { *out << c.what; }

class UnsavedExperiment : public TaskDir, public testing::WithParamInterface<Unsaved> {};

// Where the stand-in solver puts a directory while the experiment of 12 s
// runs, when its files have been begun.
fs::path put_in_the_way;
void put_directory_in_the_way()
{
    if (horse.texp[1] > 10 && !fs::is_directory(put_in_the_way)) {
        fs::remove(put_in_the_way);
        fs::create_directory(put_in_the_way);
    }
}

TEST_P(UnsavedExperiment, NoneOfItsFilesIsPlacedAndThoseOfTheRunBeforeStay)
{
    const Unsaved& c = GetParam();
    rlim_t limit = 0;
    ASSERT_NO_FATAL_FAILURE(longer_experiment(c.label, limit));
    if (c.how != Unsaved::too_large) limit = 0;

    // The run before: every experiment sampled at 6 s.
    for (int e = 0; e < 3; e++) sampling(data[e], 0.1);
    testing::internal::CaptureStdout();
    timecourse_task();
    testing::internal::GetCapturedStdout();
    const std::map<std::string, std::string> before = kin_files();
    ASSERT_EQ(before.size(), 9u);

    for (int e = 0; e < 3; e++) sampling(data[e], std::string(labels[e]) == c.label ? 0.2 : 0.05);
    const fs::path target = file(c.kind, c.label);
    if (c.how == Unsaved::in_the_way) {
        fs::remove(target);
        fs::create_directory(target);
    }
    if (c.how == Unsaved::put_in_the_way) {
        put_in_the_way = target;
        Stepper::during = put_directory_in_the_way;
    }
    const ChildOutcome r = run_in_child(timecourse_task, limit, false);
    EXPECT_EQ(r.status, 0) << r.out;

    const char* const says[] = {
        " could not be written in full (File too large): its time course is not saved\n",
        " cannot be created (it is a directory, not a regular file): its time course is not saved\n",
        " can no longer be replaced (it is a directory, not a regular file): its time course is not saved\n",
    };
    EXPECT_NE(r.out.find("Time-course file " + target.string() + says[c.how]), std::string::npos) << r.out;
    int files_said = 0;
    for (std::size_t at = 0; (at = r.out.find("Time-course file ", at)) != std::string::npos; at++) files_said++;
    EXPECT_EQ(files_said, 1) << r.out;
    EXPECT_NE(r.out.find(not_saved(c.label)), std::string::npos) << r.out;

    const std::map<std::string, std::string> after = kin_files();
    for (const char* label : labels)
        for (const char* kind : kinds) {
            const fs::path p = file(kind, label);
            const std::string name = p.filename().string();
            SCOPED_TRACE(name);
            if (p == target && c.how != Unsaved::too_large) {
                EXPECT_TRUE(fs::is_directory(p));
            } else if (std::string(label) == c.label) {
                ASSERT_EQ(after.count(name), 1u);
                EXPECT_TRUE(after.at(name) == before.at(name)) << "the file of the run before changed";
            } else {
                // The new run of 3 s: its header and the lines of 0 to 3 s.
                EXPECT_EQ(lines(p).size(), 5u);
            }
        }
    for (const auto& e : fs::directory_iterator("output/kin"))
        EXPECT_NE(e.path().filename().string().rfind(".nerivo-", 0), 0u) << "a temporary is left: " << e.path();
    const std::string last =
        "Results not all saved in output/kin: the time courses of 1 of the 3 experiment runs were not written\n";
    ASSERT_GE(r.out.size(), last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

INSTANTIATE_TEST_SUITE_P(
    Experiments, UnsavedExperiment,
    testing::Values(
        Unsaved{"the flux file of A1 too large", "A1", "kinf", Unsaved::too_large},
        Unsaved{"the flux file of A2 too large", "A2", "kinf", Unsaved::too_large},
        Unsaved{"the flux file of B too large", "B", "kinf", Unsaved::too_large},
        Unsaved{"a directory in the way of the concentration file of A2", "A2", "kin", Unsaved::in_the_way},
        Unsaved{"a directory in the way of the label file of B", "B", "label", Unsaved::in_the_way},
        Unsaved{"a directory put in the way of the concentration file of A1", "A1", "kin", Unsaved::put_in_the_way},
        Unsaved{"a directory put in the way of the flux file of A2", "A2", "kinf", Unsaved::put_in_the_way},
        Unsaved{"a directory put in the way of the label file of B", "B", "label", Unsaved::put_in_the_way}),
    [](const testing::TestParamInfo<Unsaved>& p) { return test_name(p.param.what); });

// Task 5 under a file-size limit that the flux files of A2 pass: the closing
// line counts the experiment runs whose time courses are not on the disk,
// runs not made because their set could not be loaded among them, and every
// run leaves its three files or none.
TEST_F(TaskDir, TaskFiveCountsTheExperimentRunsWhoseFilesAreNotOnTheDisk)
{
    struct Case {
        const char* what;
        const char* scan;   // iden/1
        int missing;        // of the 6 experiment runs
        bool saved[2][3];   // runs 1 and 2, experiments A1, A2, B
    } cases[] = {
        {"set 1 twice", "1 1.1 1 10 0.5\n", 2, {{true, false, true}, {true, false, true}}},
        {"the first set cannot be loaded", "1 1.1 9 10 0.5\n", 4, {{false, false, false}, {true, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rlim_t limit = 0;
        ASSERT_NO_FATAL_FAILURE(longer_experiment("A2", limit));
        std::ofstream("iden/1") << c.scan;
        answers.str("68\n");
        answers.clear();
        const ChildOutcome r = run_in_child(identimecourse_task, limit, false);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string last = "Results not all saved in output/kin: the time courses of " +
                                 std::to_string(c.missing) + " of the 6 experiment runs were not written\n";
        ASSERT_GE(r.out.size(), last.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
        for (int run = 1; run <= 2; run++)
            for (int e = 0; e < 3; e++) {
                int present = 0;
                for (const char* kind : kinds) present += fs::is_regular_file(file(kind, labels[e], run));
                EXPECT_EQ(present, c.saved[run - 1][e] ? 3 : 0) << "run " << run << ", " << labels[e];
            }
        for (const auto& e : fs::directory_iterator("output/kin")) fs::remove(e.path());
    }
}

// With the solver itself: the stepped run makes the solver calls that a plain
// run sampled at every step would make, so it reaches exactly the same state,
// and its files show that state.
TEST_F(TimeCourse, SteppedRunReachesTheStateOfThePlainRunOverTheSameSteps)
{
    intervalsolver = realsolver;
    fulloutput = 0;
    times({0, 1, 1.5});
    run(1);
    const std::vector<double> plain(yy, yy + N$);

    fulloutput = 1;
    times({0, 1.5});
    for (int i = 0; i < numx; i++) xx[i] = 1.0;
    std::string console;
    run(1, &console);
    ASSERT_GE(console.size(), 4u);
    EXPECT_EQ(console.substr(console.size() - 4), "1\n2\n");
    EXPECT_EQ(std::vector<double>(yy, yy + N$), plain);
    int moved = 0;
    for (int i = 0; i < numx; i++) moved += yy[i] != 1.0;
    EXPECT_GT(moved, 10);

    const std::vector<std::string> kin = lines(file("kin", "A1"));
    ASSERT_EQ(kin.size(), 4u);
    const std::vector<std::string> last = fields(kin[3]);
    ASSERT_EQ(last.size(), 80u);
    EXPECT_EQ(last[0], "1.5");
    for (int i = 0; i < numx; i++) {
        std::ostringstream g;
        g << yy[i];
        EXPECT_EQ(last[1 + i], g.str()) << Parray::namex[i];
    }
}

// Task 1 of the program itself on the bundled example, with the sampling times
// of its three experiments shortened to 15, 30 and 60.75 s so that the run
// stays short (the example's own 0.5, 1 and 2 min make 360 solver starts).
TEST(TimeCourseProgram, TaskOneWritesTheWholeTimeCourseOfEachExperiment)
{
#ifdef NERIVO_SANITIZED
    GTEST_SKIP() << "the whole program under the sanitizers takes far too long";
#endif
    const fs::path examples = NERIVO_EXAMPLES;
    if (!fs::exists(examples / "sdata0" / "1") || !fs::exists(examples / "edata" / "eb"))
        GTEST_SKIP() << "the bundled example is not in " << examples;

    const ScratchDir scratch("task1");
    ASSERT_TRUE(scratch.made());
    const fs::path dir = scratch.path;
    fs::copy(examples, dir, fs::copy_options::recursive);

    // Line 2 of each data file: the sampling times in minutes, ended by -1.
    const char* const data[] = {"ea1", "ea2", "eb"};
    std::vector<double> last;  // the last sampling time of each experiment, seconds
    std::vector<int> steps;    // steps of at most one second over the experiment
    for (const char* name : data) {
        std::vector<std::string> text = lines(dir / "edata" / name);
        ASSERT_GE(text.size(), 2u) << name;
        text[1] = "0.25 0.5 1.0125 -1  sampling times, min";
        std::ofstream out(dir / "edata" / name);
        for (const std::string& l : text) out << l << "\n";
        int n = 0;
        double before = 0;
        for (double minutes : {0.25, 0.5, 1.0125}) {
            const double length = minutes * 60 - before;
            n += static_cast<int>(std::floor(length)) + (length - std::floor(length) > 1e-6 ? 1 : 0);
            before = minutes * 60;
        }
        last.push_back(before);
        steps.push_back(n);
    }
    ASSERT_EQ(steps, std::vector<int>({61, 61, 61}));
    { std::ofstream(dir / "input") << "1\n1\n6\n"; }

    const std::string command = "cd '" + dir.string() + "' && '" NERIVO_EXE "' < input > said 2>&1";
    const auto begin = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cout << "Task 1 on the shortened example (with the start-up evaluation): " << seconds << " s" << std::endl;
    RecordProperty("seconds", std::to_string(seconds));
    ASSERT_EQ(status, 0);

    const char* const label[] = {"A1", "A2", "B"};
    for (int e = 0; e < 3; e++) {
        struct Layout {
            const char* kind;
            std::size_t count;
        };
        for (const Layout& l : {Layout{"kin", 80}, Layout{"kinf", 89}, Layout{"label", 60}}) {
            const fs::path path = dir / "output" / "kin" / (std::string(l.kind) + label[e] + "_0.csv");
            SCOPED_TRACE(path.string());
            const std::vector<std::string> all = lines(path);
            ASSERT_EQ(all.size(), 2u + steps[e]);
            for (std::size_t n = 0; n < all.size(); n++) ASSERT_EQ(fields(all[n]).size(), l.count) << "line " << n + 1;
            EXPECT_EQ(fields(all[16])[0], "15");
            EXPECT_EQ(fields(all[31])[0], "30");
            EXPECT_EQ(number(fields(all.back())[0]), last[e]);
            EXPECT_EQ(fields(all.back())[0], "60.75");
        }
    }

    // The report texts of each experiment, then the objective, which is the
    // one the start-up evaluation saved (there rounded to four digits).
    const std::vector<std::string> said = lines(dir / "said");
    std::vector<std::string> shown;
    int progress = 0;
    double startup = -1, objective = -1;
    for (std::size_t n = 0; n < said.size(); n++) {
        const std::string& l = said[n];
        if (l == "A1" || l == "A2" || l == "B") shown.push_back(l);
        // The first step number follows the menu prompt, which ends no line.
        const std::string step = l.rfind("Enter task: ", 0) == 0 ? l.substr(12) : l;
        if (!step.empty() && step.find_first_not_of("0123456789") == std::string::npos) progress++;
        const std::string::size_type xi = l.find("File saved: 0: xi=");
        if (xi != std::string::npos) startup = std::strtod(l.c_str() + xi + 18, nullptr);
        if (l == "Results saved in: output/kin" && n > 0) objective = number(said[n - 1]);
    }
    EXPECT_EQ(shown, std::vector<std::string>({"A1", "A2", "B"}));
    EXPECT_EQ(progress, steps[0] + steps[1] + steps[2]);
    ASSERT_GT(startup, 0);
    ASSERT_GT(objective, 0);
    // Stepping by seconds restarts the solver where the plain run does not.
    EXPECT_NEAR(objective, startup, 1e-3 * startup);
}

}  // namespace
