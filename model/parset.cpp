// The parameter set: construction, and the parameter-set file with its reader
// and writer.
//
// A parameter-set file has 660 lines: 440 parameter lines "i) name value",
// the fitted-parameter list ended by a negative number, a comment line, 79
// concentration lines and 138 flux lines of the same form as the parameter
// lines, and the fit value. The reader is word based (blanks and line breaks
// both separate words), except for the comment, which is a whole line.
#include "parray.h"

#include "concentrations.h"
#include "fluxes.h"
#include "inputfile.h"
#include "outputfile.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>

bool readcomplete = false;

Parray::Parray() : xi(0), aldomech{}, tkmech{}, tamech{}, nv(new double[nNV]())
{
    // The mechanism members are value-initialised, which clears their
    // coefficient arrays; nv starts at 0 so that nothing undefined is ever read
    // before the first parameter set is loaded.
}

Parray::~Parray()
{
    delete[] nv;
    nv = nullptr;
}

namespace {

// A malformed parameter-set file: the line where the reader stopped and what
// it expected there.
struct Malformed {
    int line;
    std::string what;
};

// The file could not be read (a read error, not a malformed file).
struct Unreadable {
    std::string why;
};

// Words of a parameter-set file with the line of each, and the messages for
// what the file lacks where an item was expected.
class WordReader {
public:
    explicit WordReader(InputFile& in) : in_(in) {}

    // Next word; what names the item expected, for the message.
    std::string word(const std::string& what)
    {
        std::string& w = last_;
        switch (in_.word(w)) {
        case InputFile::got: return w;
        case InputFile::at_end: throw Malformed{in_.last_line(), "the file ends where " + what + " was expected"};
        case InputFile::too_long:
            throw Malformed{in_.wordline(), "a word of more than " + std::to_string(InputFile::maxword) +
                                                " characters where " + what + " was expected"};
        case InputFile::read_failed: break;
        }
        throw Unreadable{in_.why()};
    }

    // Line of the word returned last, and the word.
    int wordline() const { return in_.wordline(); }
    const std::string& lastword() const { return last_; }

    // The next word when there is one of at most maxword characters; false at
    // the end of the file.
    bool optional_word(std::string& w)
    {
        const InputFile::Got got = in_.word(w);
        if (got == InputFile::read_failed) throw Unreadable{in_.why()};
        return got == InputFile::got;
    }

    // A finite number: nan, inf and what overflows a double describe no
    // parameter, concentration or fit.
    double number(const std::string& what)
    {
        const double v = any_number(what);
        finite(v, what, lastword());
        return v;
    }

    // A number that may be nan or inf, written as such (a flux of an
    // evaluation whose solver failed); a number too large for a double is
    // still refused, since no evaluation writes one.
    double number_or_nonfinite(const std::string& what)
    {
        const double v = any_number(what);
        if (!std::isfinite(v) && errno == ERANGE) finite(v, what, lastword());
        return v;
    }

    void finite(double v, const std::string& what, const std::string& w) const
    {
        if (!std::isfinite(v))
            throw Malformed{wordline(), what + " \"" + printable(w) + "\" is not a finite number"};
    }

    long integer(const std::string& what)
    {
        const std::string w = word(what);
        long v;
        if (!parse_integer(w, v))
            throw Malformed{wordline(), what + " \"" + printable(w) + "\" is not a whole number"};
        return v;
    }

    // Skips what is left of the line of the last word, then returns the next
    // line whole; its line break is left as a blank before the next word. In
    // a file with CRLF line ends the CR ends the line: it is not part of it,
    // nor of its length.
    std::string next_whole_line(const std::string& what)
    {
        if (!in_.skip_line()) {
            if (in_.failed()) throw Unreadable{in_.why()};
            throw Malformed{in_.last_line(), "the file ends where " + what + " was expected"};
        }
        std::string s;
        const InputFile::Got got = in_.rest_of_line(s, InputFile::maxline + 1);
        if (got == InputFile::read_failed) throw Unreadable{in_.why()};
        if (got == InputFile::got && !s.empty() && s.back() == '\r') s.pop_back();
        if (got == InputFile::too_long || s.size() > InputFile::maxline)
            throw Malformed{in_.line(), what + " is longer than " + std::to_string(InputFile::maxline) + " characters"};
        return s;
    }

    // A whole word that is a decimal number; errno is ERANGE when it is too
    // large for a double.
    static bool parse_real(const std::string& w, double& v)
    {
        if (w.find_first_of("xX") != std::string::npos) return false;  // no hexadecimal forms
        const char* s = w.c_str();
        char* end = nullptr;
        errno = 0;
        v = std::strtod(s, &end);
        return end != s && end == s + w.size();
    }

    static bool parse_integer(const std::string& w, long& v)
    {
        const char* s = w.c_str();
        char* end = nullptr;
        errno = 0;
        v = std::strtol(s, &end, 10);
        return end != s && end == s + w.size() && errno == 0 && v >= INT_MIN && v <= INT_MAX;
    }

private:
    double any_number(const std::string& what)
    {
        const std::string w = word(what);
        double v;
        if (!parse_real(w, v)) throw Malformed{wordline(), what + " \"" + printable(w) + "\" is not a number"};
        return v;
    }

    InputFile& in_;
    std::string last_;
};

// Everything a parameter-set file supplies, read completely before any of it
// replaces the set in memory.
struct ParameterSetFile {
    std::array<double, nNV> nv;
    std::array<std::string, nNV> namepar;
    std::array<int, nNV> par{};
    std::string comment;
    std::array<double, numx> x;
    std::array<std::string, numx> namex;
    std::array<double, nflx> f;
    std::array<std::string, nflx> namef;
    double xi = 0;
    bool hasextraint = false, hasextrareal = false;
    long extraint = 0;
    double extrareal = 0;
};

// Reads "i) name value" lines: the index word is not examined. With
// nonnegative, a value below 0 is refused.
enum class Values {
    finite,        // parameters
    nonnegative,   // initial concentrations
    any,           // fluxes: the record of the last evaluation, nan and inf included
};

template <std::size_t N>
void read_named_values(WordReader& in, const char* kind, std::array<std::string, N>& names,
                       std::array<double, N>& values, Values allowed)
{
    for (std::size_t i = 0; i < N; i++) {
        const std::string item = std::string(kind) + " " + std::to_string(i);
        in.word("the line of " + item);
        names[i] = in.word("the name of " + item);
        const std::string what = "the value of " + item;
        values[i] = allowed == Values::any ? in.number_or_nonfinite(what) : in.number(what);
        if (allowed == Values::nonnegative && values[i] < 0)
            throw Malformed{in.wordline(), what + " \"" + printable(in.lastword()) + "\" is negative: an initial " +
                                               kind + " cannot be below 0"};
    }
}

void parse(InputFile& file, ParameterSetFile& s)
{
    if (file.at_end_of_file()) throw Malformed{0, "the file is empty"};
    WordReader in(file);

    read_named_values(in, "parameter", s.namepar, s.nv, Values::finite);
    for (double& v : s.nv) v = RoundToSignificantDigits(v, 6);

    // Fitted-parameter list: indices into nv until a negative number, which is
    // kept as the terminator; at most nNV - 2 indices fit in par.
    int k = 1;
    for (;;) {
        const long v = in.integer("a fitted-parameter index");
        if (v < 0) {
            s.par[k] = static_cast<int>(v);
            s.par[0] = k;
            break;
        }
        if (v >= nNV)
            throw Malformed{in.wordline(), "fitted-parameter index " + std::to_string(v) + " is outside 0 to " +
                                               std::to_string(nNV - 1)};
        if (k == nNV - 1)
            throw Malformed{in.wordline(), "the fitted-parameter list holds more than " + std::to_string(nNV - 2) +
                                               " indices (no negative number ends it)"};
        s.par[k++] = static_cast<int>(v);
    }

    s.comment = in.next_whole_line("the comment line");
    read_named_values(in, "concentration", s.namex, s.x, Values::nonnegative);
    read_named_values(in, "flux", s.namef, s.f, Values::any);
    s.xi = in.number("the fit value");

    // Optional trailing whole number and real number.
    std::string w;
    if (in.optional_word(w) && WordReader::parse_integer(w, s.extraint)) {
        s.hasextraint = true;
        if (in.optional_word(w) && WordReader::parse_real(w, s.extrareal)) {
            in.finite(s.extrareal, "the number after the fit value", w);
            s.hasextrareal = true;
        }
    }
}

// "name" left-aligned in a field of 9 characters; a longer name is kept whole.
std::string namefield(const std::string& name)
{
    std::string s = name;
    if (s.size() < 9) s.append(9 - s.size(), ' ');
    return s;
}

// A number in the general format with 6 significant digits.
std::string g6(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

double Fit::read(int& extraint, double& extrareal, const std::string& path)
{
    readcomplete = false;
    InputFile file(path);
    if (file.status() == InputFile::cannot_open) return 1e12;
    if (file.status() == InputFile::not_regular) {
        std::cout << "Parameter-set file " << path << " is " << file.why()
                  << ", not a regular file; the file is not loaded" << std::endl;
        return 1e12;
    }

    // What the file supplies, some 28 kB, is gathered on the heap: the
    // analyses load sets deep inside their runs, where the stack is not to be
    // spent on it.
    const std::unique_ptr<ParameterSetFile> parsed(new (std::nothrow) ParameterSetFile);
    try {
        if (!parsed) throw Unreadable{std::strerror(ENOMEM)};
        parse(file, *parsed);
    } catch (const Malformed& m) {
        std::cout << "Parameter-set file " << path << ", line " << m.line << ": " << m.what
                  << "; the file is not loaded" << std::endl;
        return 1e12;
    } catch (const Unreadable& u) {
        std::cout << "Parameter-set file " << path << " could not be read (" << u.why << "); the file is not loaded"
                  << std::endl;
        return 1e12;
    }

    const ParameterSetFile& s = *parsed;
    for (int i = 0; i < nNV; i++) {
        nv[i] = s.nv[i];
        namepar[i] = s.namepar[i];
        par[i] = s.par[i];
    }
    comment = s.comment;
    for (int j = 0; j < numx; j++) {
        namex[j] = s.namex[j];
        xx[j] = s.x[j];
    }
    for (int j = 0; j < nflx; j++) {
        namef[j] = s.namef[j];
        flx[j] = s.f[j];
    }
    xi = s.xi;
    if (s.hasextraint) extraint = static_cast<int>(s.extraint);
    if (s.hasextrareal) extrareal = s.extrareal;
    readcomplete = true;
    return xi;
}

int Fit::write(long time, int& filenum, double xi, double, bool newfile) const
{
    const double xiround = RoundToSignificantDigits(xi, 4);

    std::string text;
    text.reserve(32768);
    for (int i = 0; i < nNV; i++)
        text += std::to_string(i) + ") " + namefield(namepar[i]) + " " + g6(nv[i]) + "\n";
    const int last = par[0] < nNV ? par[0] : nNV;
    for (int i = 1; i < last; i++) text += std::to_string(par[i]) + " ";
    text += "-1\n";
    // The comment is one line of the file: a line break inside it would shift
    // every line after it.
    std::string c = comment;
    for (char& ch : c)
        if (ch == '\n') ch = ' ';
    text += c + "\n";
    for (int j = 0; j < numx; j++)
        text += std::to_string(j) + ") " + namefield(namex[j]) + " " + g6(xinit1[j]) + "\n";
    for (int j = 0; j < nflx; j++)
        text += std::to_string(j) + ") " + namefield(namef[j]) + " " + g6(flx[j]) + "\n";
    text += g6(xiround) + "\n";

    // The set is written whole under a temporary name and then put in place,
    // so that a set file always holds a complete set: the one before or this
    // one. A new set takes the first free number in a way that no other run
    // can take at the same time, and is never visible empty or in part.
    int number = filenum;
    const std::string dir = "sdata" + std::to_string(newfile ? inputfactor : 0) + "/";
    const std::string path = dir + std::to_string(number);
    std::unique_ptr<OutputFile> file =
        newfile ? std::make_unique<OutputFile>(OutputFile::NewIn{dir}) : std::make_unique<OutputFile>(path);
    // The file named in a message: a new set has no number until it is placed.
    const auto which = [&]() { return newfile ? "A new parameter-set file in " + dir : "Parameter-set file " + path; };
    const auto refuse = [&](const char* what) {
        if (file->status() == OutputFile::not_regular)
            std::cout << "Parameter-set file " << path << " is " << file->kind() << ", not a regular file";
        else
            std::cout << which() << " could not be " << what << " (" << file->why() << ")";
        std::cout << "; the set is not saved" << std::endl;
        return -1;
    };
    if (!file->is_open()) return refuse("created");
    file->out() << text;
    if (newfile) {
        number = file->place_numbered();
        if (number < 0) return refuse("written");
    } else if (!file->put_in_place()) {
        return refuse("written");
    }

    filenum = number;
    std::cout << "File saved: " << filenum << ": xi=" << xiround << "; time=" << time << std::endl;
    return filenum;
}
