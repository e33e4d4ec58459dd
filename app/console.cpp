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
#include <string>
#include <system_error>

namespace {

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

void discard_rest_of_line() { std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

std::string parameter_file_path(int n) { return "sdata0/" + std::to_string(n); }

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
        std::cout << (startup ? "Invalid file. Valid files number are:" : "Invalid file. Valid files numbers are:");
        for (int n = 1; n <= ifn; n++) std::cout << " " << n;
        std::cout << std::endl;
    }
}

bool load_parameter_file(int n)
{
    const std::string path = parameter_file_path(n);
    Problem.read(itmp, tmp, path);
    if (readcomplete) return true;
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
    errno = 0;
    const long v = std::strtol(s, &end, 10);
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
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    std::cout.clear();
    std::cout << std::endl << "Nerivo ends on an unexpected error: " << what << "; nothing more is saved" << std::endl;
    return 1;
}
