// Reader of an experimental data file: rate scale, sampling times, volumes,
// cell amounts, five concentration series and nine mass-isotopomer series with
// their standard deviations.
//
// Every read starts from an empty experiment, as the model object holds one
// when it is built: what the file does not give is not measured, and so not
// scored, whatever an earlier file gave. The file is read into that empty
// experiment and committed only when the whole file has been read, so a
// missing or malformed file changes nothing. Its message names the file, the
// line, what was expected there and what was found, and where the cause may
// lie on an earlier line (the sampling times, a count), that line.
#include "inputfile.h"
#include "ldistr.h"
#include "scales.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The part of the model object and the globals that a data file addresses.
struct Experiment {
    double dt, Vi, Vm, cellmil;
    int ntime;
    double texp[16];
    int nmi[19];
    double ecgl[5][3], ecglu[5][3], ecfru[5][3], eclac[5][3], ecgly[5][3];
    double emgl[5][7][3], emlac[5][4][3], emglu25[5][6][3], emglu24[5][6][3], emsorb[5][7][3], emfru[5][7][3],
        emgly[5][7][3], emgly14[5][7][3], emgly36[5][7][3];
};

// Calls op(a.x, b.x) for every measured member x that Ldistr and Experiment share.
template <class A, class B, class Op>
void eachmember(A& a, B& b, Op op)
{
    op(a.ntime, b.ntime);
    op(a.texp, b.texp);
    op(a.nmi, b.nmi);
    op(a.ecgl, b.ecgl);
    op(a.ecglu, b.ecglu);
    op(a.ecfru, b.ecfru);
    op(a.eclac, b.eclac);
    op(a.ecgly, b.ecgly);
    op(a.emgl, b.emgl);
    op(a.emlac, b.emlac);
    op(a.emglu25, b.emglu25);
    op(a.emglu24, b.emglu24);
    op(a.emsorb, b.emsorb);
    op(a.emfru, b.emfru);
    op(a.emgly, b.emgly);
    op(a.emgly14, b.emgly14);
    op(a.emgly36, b.emgly36);
}

struct Copy {
    template <class T>
    void operator()(T& to, const T& from) const
    {
        std::memcpy(&to, &from, sizeof to);
    }
};

// What is wrong with the file, and the line where it was found.
struct Malformed {
    int line;
    std::string what;
};

// The file could not be read at all, or not to its end.
struct Unreadable {
    std::string why;
};

// Whitespace-separated numbers and words, read token by token so that a token
// that is not wholly a number is refused rather than read in part. What is
// expected is said in the words of the file's description; the reason set
// with because() follows every refusal of what the file holds, since the
// number of sampling times and the counts decide how many numbers the lines
// after them hold, so that the cause may lie on an earlier line.
class Tokens {
public:
    explicit Tokens(InputFile& in) : in_(in) {}

    void because(std::string earlier) { because_ = std::move(earlier); }

    std::string word(const std::string& what)
    {
        std::string t;
        switch (in_.word(t)) {
        case InputFile::got: return t;
        case InputFile::at_end:
            if (in_.last_line() == 0) throw Malformed{0, "the file is empty"};
            throw Malformed{in_.last_line(), "the file ends before " + what + reason()};
        case InputFile::too_long:
            throw Malformed{in_.wordline(), "a word of more than " + std::to_string(InputFile::maxword) +
                                                " characters stands where " + what + " was expected"};
        case InputFile::read_failed: break;
        }
        throw Unreadable{in_.why()};
    }

    double number(const std::string& what)
    {
        const std::string t = word(what);
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !std::isfinite(v))
            refuse(what + " is not a number: \"" + printable(t) + "\"");
        return v;
    }

    long whole(const std::string& what)
    {
        const std::string t = word(what);
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            refuse(what + " is not a whole number: \"" + printable(t) + "\"");
        return v;
    }

    // Refuses the token read last.
    [[noreturn]] void refuse(const std::string& what) const { throw Malformed{line(), what + reason()}; }

    // Discards everything up to and including the next line feed.
    void skipline() { in_.skip_line(); }

    // Line of the token read last.
    int line() const { return in_.wordline(); }

private:
    std::string reason() const { return because_.empty() ? "" : "; " + because_; }

    InputFile& in_;
    std::string because_;
};

std::string str(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// "1 mean", "3 means".
std::string counted(long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The longest interval between sampling times, in seconds: the full-output
// time course counts an interval in steps of one second (the last one maybe
// shorter) with an int counter, which goes one past the last step.
const int longest_interval = INT_MAX - 1;

// Standard deviations below 0.01 are raised to 0.01 for the criterion.
double used(double sd) { return sd < 0.01 ? 0.01 : sd; }

// Where the sampling times stand and how many the file gives. Every later
// line but the two volumes holds as many numbers as they decide, so what is
// refused there may come from them: each part of the file says so in its own
// terms ("line 2 gives 3 sampling times, so ...: check line 2 if ...").
struct SamplingTimes {
    int first = 0, last = 0;  // lines of the first time and of the negative number
    int ntime = 1;

    std::string cells(int line) const
    {
        return hint(counted(ntime, "cell amount is", "cell amounts are") + " read, one per time point",
                    "line " + std::to_string(line) + " holds fewer");
    }
    std::string concentrations() const { return hint(concentration_lines(), "the lines hold more or fewer"); }
    // Up to the first record of a block the concentration lines may have
    // been read out of step as well; after a record, only the records.
    std::string blocks() const
    {
        if (ntime == 1)
            return hint(concentration_lines() + ", and an isotopomer block is its label and count alone",
                        "the file holds more");
        return hint(concentration_lines() + ", and " + last_record(), "the file holds more or fewer");
    }
    std::string records() const { return hint(last_record(), "the blocks hold more or fewer records"); }

private:
    std::string last_record() const
    {
        return "each isotopomer block ends with the record of time point " + std::to_string(ntime - 1);
    }
    std::string concentration_lines() const
    {
        return "each concentration line holds " + counted(ntime, "mean", "means") + " and " +
               counted(ntime, "standard deviation", "standard deviations");
    }
    std::string hint(const std::string& consequence, const std::string& doubt) const
    {
        const std::string lines = first == last ? "line " + std::to_string(first)
                                                : "lines " + std::to_string(first) + " to " + std::to_string(last);
        return lines + (first == last ? " gives " : " give ") +
               counted(ntime - 1, "sampling time", "sampling times") + ", so " + consequence + ": check " + lines +
               " if " + doubt;
    }
};

void concentrations(Tokens& in, const char* name, double (&series)[5][3], int ntime)
{
    const std::string of = std::string(" of the ") + name + " concentration at time point ";
    in.word(std::string("the label of the ") + name + " concentration line");
    for (int t = 0; t < ntime; t++) series[t][0] = in.number("the mean" + of + std::to_string(t));
    for (int t = 0; t < ntime; t++) series[t][1] = used(in.number("the standard deviation" + of + std::to_string(t)));
}

// Returns the line of the record of time 0, or of the count when there is
// none.
template <std::size_t W>
int massisotopomers(Tokens& in, const char* name, double (&series)[5][W][3], int& count, const SamplingTimes& times)
{
    const int ntime = times.ntime;
    const std::string block = times.blocks();
    in.because(block);
    const std::string isotopomers = std::string(name) + " mass isotopomers";
    in.word(std::string("the label of the ") + name + " isotopomer block");
    const long n = in.whole("the count of the " + isotopomers);
    if (n < 0 || n > static_cast<long>(W))
        in.refuse("the count of the " + isotopomers + " is " + std::to_string(n) + "; it must be 0 to " +
                  std::to_string(W));
    count = static_cast<int>(n);
    int zero = in.line();
    if (ntime <= 1) return zero;
    // The count decides how many numbers each record holds.
    const std::string countline = "line " + std::to_string(in.line());
    const std::string records =
        countline + " gives the count " + std::to_string(n) + ", so each record " +
        (n == 0 ? "is its time index and word alone: check " + countline + " if the records hold more"
                : "holds " + counted(n, "mean", "means") + " and " +
                      counted(n, "standard deviation", "standard deviations") + ": check " + countline +
                      " if the records hold more or fewer");
    const std::string next = records + "; " + times.records();
    for (bool first = true;; first = false) {
        // A refused time index after a record may come from the count as well.
        in.because(first ? block : next);
        const std::string index = "the time index of a record of the " + isotopomers;
        const long t = in.whole(index);
        if (t < 0 || t > 4) in.refuse(index + " is " + std::to_string(t) + "; it must be 0 to 4");
        if (t == 0) zero = in.line();
        in.because(records);
        const std::string at = " at time point " + std::to_string(t);
        in.word("the word after time index " + std::to_string(t) + " of the " + isotopomers);
        for (long k = 0; k < n; k++)
            series[t][k][0] = in.number("the mean of the " + std::string(name) + " mass isotopomer m" +
                                        std::to_string(k) + at);
        for (long k = 0; k < n; k++) {
            const double sd = in.number("the standard deviation of the " + std::string(name) + " mass isotopomer m" +
                                        std::to_string(k) + at);
            series[t][k][2] = sd;
            series[t][k][1] = used(sd);
        }
        // The record of the last time point (or any later one) ends the series.
        if (t >= ntime - 1) return zero;
    }
}

// A rate scale, a volume or a cell amount: a number above 0, since the rates
// and the compartments are scaled by it (0 would make the criterion NaN).
double positive(Tokens& in, const std::string& what)
{
    const double v = in.number(what);
    if (!(v > 0)) in.refuse(what + " is " + str(v) + "; it must be above 0");
    return v;
}

// The lines that give the time-0 fractions of the outside sugars.
struct TimeZeroLines {
    int glucose, fructose;
};

void parse(InputFile& file, Experiment& e, TimeZeroLines& zero)
{
    Tokens in(file);

    e.dt = positive(in, "the rate scale dt");
    in.skipline();

    // Sampling times in minutes, ended by a negative number; kept in seconds.
    // The list may go on over several lines, so a time line that lacks its
    // terminator runs on into the volumes: a time refused on a later line than
    // the first one is said to be that.
    SamplingTimes times;
    e.texp[0] = 0;
    e.ntime = 1;
    double before = 0;  // the sampling time before, in minutes
    for (;;) {
        const std::string which = "sampling time " + std::to_string(e.ntime);
        const double minutes = in.number(which + " or the negative number that ends the sampling times");
        if (e.ntime == 1) times.first = in.line();
        e.texp[e.ntime] = minutes * 60;
        if (e.texp[e.ntime] < 0) break;
        const bool earlier = e.texp[e.ntime] < e.texp[e.ntime - 1];
        const bool toolong = !(e.texp[e.ntime] - e.texp[e.ntime - 1] <= longest_interval);
        if ((e.ntime == 5 || earlier || toolong) && in.line() != times.first)
            in.refuse("the value " + str(minutes) + " was read as " + which +
                      ", since no negative number ends the sampling times on line " + std::to_string(times.first));
        if (e.ntime == 5)
            in.refuse("more than four sampling times before the negative number that ends them: the fifth is " +
                      str(minutes));
        if (earlier)
            in.refuse(which + " (" + str(minutes) + " min) is earlier than sampling time " +
                      std::to_string(e.ntime - 1) + " (" + str(before) + " min)");
        if (toolong)
            in.refuse(which + " (" + str(minutes) + " min) lies more than " + std::to_string(longest_interval) +
                      " s after the one before it: a time course cannot count its one-second steps");
        before = minutes;
        e.ntime++;
    }
    times.last = in.line();
    times.ntime = e.ntime;
    in.skipline();

    e.Vi = positive(in, "the cytosolic volume Vi");
    in.skipline();
    e.Vm = positive(in, "the mitochondrial volume Vm");
    in.skipline();
    // Only the last cell amount is used: it scales the outside compartment.
    for (int t = 0; t < e.ntime; t++) {
        const std::string which = "the cell amount at time point " + std::to_string(t);
        e.cellmil = t == e.ntime - 1 ? positive(in, which + ", the last one,") : in.number(which);
        if (t == 0) in.because(times.cells(in.line()));
    }
    in.skipline();
    in.skipline();  // heading

    in.because(times.concentrations());
    concentrations(in, "glucose", e.ecgl, e.ntime);
    concentrations(in, "glutamate", e.ecglu, e.ntime);
    concentrations(in, "lactate", e.eclac, e.ntime);
    concentrations(in, "glycogen", e.ecgly, e.ntime);
    concentrations(in, "fructose", e.ecfru, e.ntime);

    in.word("the heading of the isotopomer blocks");
    in.skipline();

    zero.glucose = massisotopomers(in, "glucose", e.emgl, e.nmi[0], times);
    zero.fructose = massisotopomers(in, "fructose", e.emfru, e.nmi[18], times);
    massisotopomers(in, "glycogen", e.emgly, e.nmi[14], times);
    massisotopomers(in, "glycogen fragment C1-C4", e.emgly14, e.nmi[15], times);
    massisotopomers(in, "glycogen fragment C3-C6", e.emgly36, e.nmi[16], times);
    massisotopomers(in, "lactate", e.emlac, e.nmi[3], times);
    massisotopomers(in, "glutamate fragment C2-C5", e.emglu25, e.nmi[5], times);
    massisotopomers(in, "glutamate fragment C2-C4", e.emglu24, e.nmi[6], times);
    massisotopomers(in, "combined glucose and fructose", e.emsorb, e.nmi[17], times);
}

// The outside sugar's isotopomers start as its time-0 concentration times each
// of its time-0 mass-isotopomer fractions, and its concentration as the
// concentration itself: the two agree only when the fractions sum to 1 (or
// there is none of it). A sum that misses 1 by more than rounding is said,
// with the line of the record of time 0 (of the count when there is none);
// the experiment is simulated from the data as they are.
void say_fractions_at_time_zero(const std::string& path, int line, const char* species, double concentration,
                                const double (&records)[7][3])
{
    double sum = 0;
    for (const double* r : records) sum += r[0];
    if (concentration != 0 && std::fabs(sum - 1) > 0.001)
        std::cout << "Experimental data file " << path << ", line " << line
                  << ": the time-0 mass-isotopomer fractions of " << species
                  << " sum to " << str(sum) << ", not 1; its isotopomers start at " << str(sum)
                  << " times its concentration" << std::endl;
}

}  // namespace

bool Ldistr::readExp(const std::string& path)
{
    InputFile file(path);
    if (file.status() == InputFile::cannot_open) {
        std::cout << "Experimental data file " << path << " cannot be opened (" << file.why() << ")" << std::endl;
        return false;
    }
    if (file.status() == InputFile::not_regular) {
        std::cout << "Experimental data file " << path << " is " << file.why() << ", not a regular file" << std::endl;
        return false;
    }

    // The rate scale, the volumes and the cell amount are always given; every
    // series entry, count and time that the file does not give stays 0.
    Experiment e{};
    TimeZeroLines zero{};
    try {
        parse(file, e, zero);
    } catch (const Malformed& m) {
        std::cout << "Experimental data file " << path;
        if (m.line > 0) std::cout << ", line " << m.line;
        std::cout << ": " << m.what << std::endl;
        return false;
    } catch (const Unreadable& u) {
        std::cout << "Experimental data file " << path << ": the file could not be read (" << u.why << ")"
                  << std::endl;
        return false;
    }

    eachmember(*this, e, Copy());
    dt = e.dt;
    Vi = e.Vi;
    Vm = e.Vm;
    cellmil = e.cellmil;
    // Without a sampling time the file has no records, and nothing is simulated.
    if (e.ntime > 1) {
        say_fractions_at_time_zero(path, zero.glucose, "glucose", e.ecgl[0][0], e.emgl[0]);
        say_fractions_at_time_zero(path, zero.fructose, "fructose", e.ecfru[0][0], e.emfru[0]);
    }
    return true;
}
