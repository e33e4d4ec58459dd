// Reader of an experimental data file: rate scale, sampling times, volumes,
// cell counts, five concentration series and nine mass-isotopomer series with
// their standard deviations.
//
// Every read starts from an empty experiment, as the model object holds one
// when it is built: what the file does not give is not measured, and so not
// scored, whatever an earlier file gave. The file is read into that empty
// experiment and committed only when the whole file has been read, so a
// missing or malformed file changes nothing; its message names the file and
// what is wrong.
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

// What is wrong with the file.
struct Malformed {
    std::string what;
};

// Whitespace-separated numbers and words, read token by token so that a token
// that is not wholly a number is refused rather than read in part.
class Tokens {
public:
    explicit Tokens(InputFile& in) : in_(in) {}

    std::string word(const std::string& what)
    {
        std::string t;
        switch (in_.word(t)) {
        case InputFile::got: return t;
        case InputFile::at_end: throw Malformed{"the file ends before " + what};
        case InputFile::too_long:
            throw Malformed{"a word of more than " + std::to_string(InputFile::maxword) + " characters on line " +
                            std::to_string(in_.wordline()) + ", where " + what + " was expected"};
        case InputFile::read_failed: break;
        }
        throw Malformed{"the file could not be read (" + in_.why() + ")"};
    }

    double number(const std::string& what)
    {
        const std::string t = word(what);
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !std::isfinite(v))
            throw Malformed{what + " is not a number: \"" + printable(t) + "\""};
        return v;
    }

    long whole(const std::string& what)
    {
        const std::string t = word(what);
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            throw Malformed{what + " is not a whole number: \"" + printable(t) + "\""};
        return v;
    }

    // Discards everything up to and including the next line feed.
    void skipline() { in_.skip_line(); }

    // Line of the token read last.
    int line() const { return in_.wordline(); }

private:
    InputFile& in_;
};

std::string str(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// The longest interval between sampling times, in seconds: the full-output
// time course counts an interval in steps of one second (the last one maybe
// shorter) with an int counter, which goes one past the last step.
const int longest_interval = INT_MAX - 1;

// Standard deviations below 0.01 are raised to 0.01 for the criterion.
double used(double sd) { return sd < 0.01 ? 0.01 : sd; }

void concentrations(Tokens& in, const char* name, double (&series)[5][3], int ntime)
{
    const std::string of = std::string(" of the concentration series ") + name;
    in.word(std::string("the label of the concentration series ") + name);
    for (int t = 0; t < ntime; t++) series[t][0] = in.number("the mean at time point " + std::to_string(t) + of);
    for (int t = 0; t < ntime; t++)
        series[t][1] = used(in.number("the standard deviation at time point " + std::to_string(t) + of));
}

template <std::size_t W>
void massisotopomers(Tokens& in, const char* name, double (&series)[5][W][3], int& count, int ntime)
{
    const std::string of = std::string(" of the mass-isotopomer series ") + name;
    in.word(std::string("the label of the mass-isotopomer series ") + name);
    const long n = in.whole("the count" + of);
    if (n < 0 || n > static_cast<long>(W))
        throw Malformed{"the count" + of + " is " + std::to_string(n) + "; it must be 0 to " + std::to_string(W)};
    count = static_cast<int>(n);
    if (ntime <= 1) return;
    for (;;) {
        const long t = in.whole("a time index" + of);
        if (t < 0 || t > 4)
            throw Malformed{"the time index" + of + " is " + std::to_string(t) + "; it must be 0 to 4"};
        const std::string at = " at time index " + std::to_string(t) + of;
        in.word("the word after the time index" + at);
        for (long k = 0; k < n; k++) series[t][k][0] = in.number("mean m" + std::to_string(k) + at);
        for (long k = 0; k < n; k++) {
            const double sd = in.number("standard deviation m" + std::to_string(k) + at);
            series[t][k][2] = sd;
            series[t][k][1] = used(sd);
        }
        // The record of the last time point (or any later one) ends the series.
        if (t >= ntime - 1) return;
    }
}

// A rate scale, a volume or a cell amount: a number above 0, since the rates
// and the compartments are scaled by it (0 would make the criterion NaN).
double positive(Tokens& in, const std::string& what)
{
    const double v = in.number(what);
    if (!(v > 0)) throw Malformed{what + " is " + str(v) + "; it must be above 0"};
    return v;
}

void parse(InputFile& file, Experiment& e)
{
    Tokens in(file);

    e.dt = positive(in, "the rate scale dt (line 1)");
    in.skipline();

    // Sampling times in minutes, ended by a negative number; kept in seconds.
    // The list may go on over several lines, so a time line that lacks its
    // terminator runs on into the volumes: a time refused on a later line than
    // the first one is said to be that.
    e.texp[0] = 0;
    e.ntime = 1;
    int timeline = 0;
    for (;;) {
        const std::string which = "sampling time " + std::to_string(e.ntime);
        const double minutes = in.number(which + " or the negative number that ends the sampling times (line 2)");
        if (e.ntime == 1) timeline = in.line();
        e.texp[e.ntime] = minutes * 60;
        if (e.texp[e.ntime] < 0) break;
        const bool earlier = e.texp[e.ntime] < e.texp[e.ntime - 1];
        const bool toolong = !(e.texp[e.ntime] - e.texp[e.ntime - 1] <= longest_interval);
        if ((e.ntime == 5 || earlier || toolong) && in.line() != timeline)
            throw Malformed{"no negative number ends the sampling times on line " + std::to_string(timeline) +
                            ": the value " + str(minutes) + " on line " + std::to_string(in.line()) +
                            " was read as " + which};
        if (e.ntime == 5) throw Malformed{"more than four sampling times before the negative number (line 2)"};
        if (earlier) throw Malformed{which + " (" + str(minutes) + " min) is earlier than the one before it (line 2)"};
        if (toolong)
            throw Malformed{which + " (" + str(minutes) + " min) lies more than " + std::to_string(longest_interval) +
                            " s after the one before it: a time course cannot count its one-second steps (line 2)"};
        e.ntime++;
    }
    in.skipline();

    e.Vi = positive(in, "the cytosolic volume Vi (line 3)");
    in.skipline();
    e.Vm = positive(in, "the mitochondrial volume Vm (line 4)");
    in.skipline();
    // Only the last cell count is used: it scales the outside compartment.
    for (int t = 0; t < e.ntime; t++) {
        const std::string which = "cell count " + std::to_string(t + 1) + " (line 5)";
        e.cellmil = t == e.ntime - 1 ? positive(in, which + ", the last one,") : in.number(which);
    }
    in.skipline();
    in.skipline();  // heading

    concentrations(in, "ecgl", e.ecgl, e.ntime);
    concentrations(in, "ecglu", e.ecglu, e.ntime);
    concentrations(in, "eclac", e.eclac, e.ntime);
    concentrations(in, "ecgly", e.ecgly, e.ntime);
    concentrations(in, "ecfru", e.ecfru, e.ntime);

    in.word("the word that separates the mass-isotopomer series");
    in.skipline();

    massisotopomers(in, "emgl", e.emgl, e.nmi[0], e.ntime);
    massisotopomers(in, "emfru", e.emfru, e.nmi[18], e.ntime);
    massisotopomers(in, "emgly", e.emgly, e.nmi[14], e.ntime);
    massisotopomers(in, "emgly14", e.emgly14, e.nmi[15], e.ntime);
    massisotopomers(in, "emgly36", e.emgly36, e.nmi[16], e.ntime);
    massisotopomers(in, "emlac", e.emlac, e.nmi[3], e.ntime);
    massisotopomers(in, "emglu25", e.emglu25, e.nmi[5], e.ntime);
    massisotopomers(in, "emglu24", e.emglu24, e.nmi[6], e.ntime);
    massisotopomers(in, "emsorb", e.emsorb, e.nmi[17], e.ntime);
}

// The outside sugar's isotopomers start as its time-0 concentration times each
// of its time-0 mass-isotopomer fractions, and its concentration as the
// concentration itself: the two agree only when the fractions sum to 1 (or
// there is none of it). A sum that misses 1 by more than rounding is said;
// the experiment is simulated from the data as they are.
void say_fractions_at_time_zero(const std::string& path, const char* species, double concentration,
                                const double (&records)[7][3])
{
    double sum = 0;
    for (const double* r : records) sum += r[0];
    if (concentration != 0 && std::fabs(sum - 1) > 0.001)
        std::cout << "Experimental data file " << path << ": the time-0 mass-isotopomer fractions of " << species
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
    try {
        parse(file, e);
    } catch (const Malformed& m) {
        std::cout << "Experimental data file " << path << ": " << m.what << std::endl;
        return false;
    }

    eachmember(*this, e, Copy());
    dt = e.dt;
    Vi = e.Vi;
    Vm = e.Vm;
    cellmil = e.cellmil;
    // Without a sampling time the file has no records, and nothing is simulated.
    if (e.ntime > 1) {
        say_fractions_at_time_zero(path, "glucose", e.ecgl[0][0], e.emgl[0]);
        say_fractions_at_time_zero(path, "fructose", e.ecfru[0][0], e.emfru[0]);
    }
    return true;
}
