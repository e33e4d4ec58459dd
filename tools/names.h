// Name tables of the worked example and the small helpers the example tools
// share: every parameter, metabolite and reaction gets the one-word name that
// the example's parameter-set files carry.
#pragma once

#include <string>

struct NamedIndex {
    int index;
    const char* name;
};

extern const NamedIndex parameter_names[];
extern const int parameter_name_count;
extern const NamedIndex metabolite_names[];
extern const int metabolite_name_count;
extern const NamedIndex reaction_names[];
extern const int reaction_name_count;

// Fills Parray::namepar, namef and namex from the tables. False, with a message
// on standard error, when a table misses a position or names one twice.
bool install_names();

// Makes dir the working directory (the program's paths sdata0/, edata/ are
// relative to it). False, with a message, when that fails.
bool enter_directory(const std::string& dir);

// Loads sdata0/<n> as the program's start-up evaluation does: Fit::read, the
// loaded concentrations become the initial ones (xinit1) and the ties are
// applied. False, with a message, when the file cannot be loaded.
bool load_set(int n);

// Writes the set in memory to sdata0/<n> (parameters, fitted list, comment,
// xinit1, flx) with the fit value xi.
bool save_set(int n, double xi);
