// Console dialogue of the front end.
#include "console.h"

#include "inputfile.h"
#include "parray.h"
#include "runstate.h"
#include "state.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <tuple>

namespace {

// The prompts ask again after every refused answer, so without this exit a closed input would make
// them loop for ever. std::exit does not unwind the callers, so their local objects are not
// destroyed.
[[noreturn]] void end_of_input()
{
    std::cout << std::endl << "Standard input has ended: Nerivo ends" << std::endl;
    std::exit(0);
}

// The next blank-separated word of standard input; ends the program when the
// input has ended.
std::string answer_word()
{
    std::string w;
    if (!(std::cin >> w)) end_of_input();
    return w;
}

// Drops what follows a refused word, newline included, so that "abc 7" is not refused once and
// then read as 7 by the next prompt. After an accepted word the rest stays: "3 5" answers two
// prompts.
void discard_rest_of_line() { std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

std::string parameter_file_path(int n) { return "sdata0/" + std::to_string(n); }

// A file as it stands: the same device, inode, size and modification and
// change times mean the same content.
using FileState = std::tuple<dev_t, ino_t, off_t, time_t, long, time_t, long>;

std::optional<FileState> state_of(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileState{st.st_dev,          st.st_ino,          st.st_size,         st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// The parameter-set files that could not be loaded, each as it stood then.
// One that has changed since (mended, or replaced by another set under its
// number) may load, and is offered again.
std::map<int, FileState> refused_sets;

bool still_refused(int n)
{
    const auto it = refused_sets.find(n);
    return it != refused_sets.end() && state_of(parameter_file_path(n)) == it->second;
}

void make_directory(const char* path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) std::cout << "Directory " << path << " could not be created (" << ec.message() << ")" << std::endl;
}

}  // namespace

void prepare_directories()
{
    make_directory("output/kin/");
    make_directory("iden/");
    std::error_code ec;
    if (!std::filesystem::is_directory("sdata0", ec))
        std::cout << "Directory sdata0/ not found: there is no parameter-set file to load" << std::endl;
}

// Counting stops at the first gap: with files 1, 2 and 4, ifn becomes 2 and the prompt refuses 4.
void probe_parameter_files()
{
    int n = 1;
    // Only regular files count, and looking never blocks (a named pipe is not
    // opened for reading at all).
    while (n < INT_MAX && InputFile::check(parameter_file_path(n)) == InputFile::opened) n++;
    ifn = n - 1;
}

void file_prompt(bool startup)
{
    for (;;) {
        std::cout << "Select parameter file number (note:file must be located in /sdata0): " << std::flush;
        file0 = 1;
        if (read_whole_number(file0) && file0 >= 0 && file0 <= ifn) return;
        // The sets that were refused as they stand are not offered: they are
        // named apart, since their messages may lie far above.
        std::cout << (startup ? "Invalid file. Valid files number are:" : "Invalid file. Valid files numbers are:");
        std::string refused;
        int nrefused = 0;
        for (int n = 1; n <= ifn; n++) {
            if (still_refused(n)) {
                refused += " " + std::to_string(n);
                nrefused++;
            } else {
                std::cout << " " << n;
            }
        }
        if (nrefused > 0)
            std::cout << " (" << (nrefused == 1 ? "file" : "files") << refused << " cannot be loaded, as said above)";
        std::cout << std::endl;
    }
}

bool load_parameter_file(int n)
{
    const std::string path = parameter_file_path(n);
    Problem.read(itmp, tmp, path);
    if (readcomplete) {
        refused_sets.erase(n);
        return true;
    }
    if (const std::optional<FileState> state = state_of(path)) refused_sets[n] = *state;
    // The reader has said what is wrong with a file it could open; one it
    // could not open is said here with the system's reason.
    const InputFile file(path);
    if (file.status() == InputFile::cannot_open)
        std::cout << "Parameter-set file " << path << " cannot be opened (" << file.why() << ")" << std::endl;
    return false;
}

bool read_whole_number(int& value)
{
    const std::string w = answer_word();
    const char* s = w.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would refuse a good
    // number.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // "abc" leaves end at s, and "12a" or "3.5" stop before the terminator. The int bounds matter
    // where long is wider than int. value is written only on success.
    if (end == s || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) {
        discard_rest_of_line();
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool read_real_number(double& value)
{
    const std::string w = answer_word();
    const char* s = w.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // strtod also takes "inf", "nan" and hexadecimal, and turns "1e999" into infinity. isfinite
    // refuses all but the hexadecimal form, which the search for x catches.
    if (end == s || *end != '\0' || !std::isfinite(v) || w.find_first_of("xX") != std::string::npos) {
        discard_rest_of_line();
        return false;
    }
    value = v;
    return true;
}

bool state_size_matches(int nn, std::ostream& out)
{
    if (nn == N$) return true;
    out << "Warning Nn( " << nn << " ) is not equal to N$(" << N$ << "), please change N$ to" << nn
        << " and recompile using the make file" << std::endl;
    return false;
}

int report_unhandled_fault()
{
    std::string what = "an exception of unknown type";
    try {
        // Rethrows the exception being handled to learn its type; called outside a handler, this
        // would terminate the program.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    // A stream left in a failed state would silently drop the message.
    std::cout.clear();
    std::cout << std::endl << "Nerivo ends on an unexpected error: " << what << "; nothing more is saved" << std::endl;
    return 1;
}
