// Helpers shared by the example tools: name tables into the parameter set,
// the working directory, loading and saving parameter-set files.
#include "names.h"

#include "concentrations.h"
#include "parray.h"
#include "ties.h"

#include <iostream>
#include <unistd.h>
#include <vector>

namespace {

// N is deduced from the destination array, so the table is checked against its real size. Names
// are copied as entries pass, so a false return can leave the array partly filled.
template <int N>
bool fill(const NamedIndex* table, int count, std::string (&names)[N], const char* what)
{
    std::vector<int> seen(N, 0);
    for (int i = 0; i < count; i++) {
        const int k = table[i].index;
        // The range tests come first so that seen[k] is never indexed out of bounds; the
        // post-increment gives 0 on the first visit and nonzero on a repeat.
        if (k < 0 || k >= N || seen[k]++) {
            std::cerr << "The " << what << " name table names position " << k << " twice or out of range\n";
            return false;
        }
        names[k] = table[i].name;
    }
    // Catches gaps: with N = 3 and indices 0 and 2, position 1 is reported.
    for (int k = 0; k < N; k++)
        if (!seen[k]) {
            std::cerr << "The " << what << " name table has no name for position " << k << "\n";
            return false;
        }
    return true;
}

}  // namespace

// Stops at the first table that fails, leaving the later ones uninstalled.
bool install_names()
{
    return fill(parameter_names, parameter_name_count, Parray::namepar, "parameter") &&
           fill(metabolite_names, metabolite_name_count, Parray::namex, "metabolite") &&
           fill(reaction_names, reaction_name_count, Parray::namef, "reaction");
}

// Changes the directory of the whole process, so load_set's relative path resolves against it
// afterwards.
bool enter_directory(const std::string& dir)
{
    if (::chdir(dir.c_str()) != 0) {
        std::cerr << "Cannot enter the directory " << dir << "\n";
        return false;
    }
    return true;
}

bool load_set(int n)
{
    int extraint = 0;
    double extrareal = 0;
    const std::string path = "sdata0/" + std::to_string(n);
    // A result of 1e12 or more counts as failure, and xinit1 is then not overwritten here.
    if (Problem.read(extraint, extrareal, path) >= 1e12) {
        std::cerr << "The parameter-set file " << path << " cannot be loaded\n";
        return false;
    }
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    parameter_ratio();
    return true;
}

// Succeeds only if write returns the requested number n.
bool save_set(int n, double xi)
{
    int number = n;
    return Problem.write(0, number, xi, 0, false) == n;
}
