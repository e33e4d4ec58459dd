// The parameter set: kinetic parameters, fitted-parameter list, names, and the
// parameter-set file that stores them. The one instance is Problem.
#pragma once

#include "mechanisms.h"
#include "metabolites.h"
#include "parameters.h"
#include "reactions.h"

#include <string>

class Parray {
public:
    double xi;  // fit value of the loaded set
    Aldolase aldomech;
    TK tkmech;
    TA tamech;
    double* nv;  // the nNV kinetic parameters

    static std::string namepar[nNV];
    static std::string namef[nflx];
    static std::string namex[numx];
    // par[0]: position of the terminator; par[1..par[0]-1]: fitted indices into nv;
    // par[par[0]]: the negative terminator.
    static int par[nNV];

    Parray();
    virtual ~Parray();
    Parray(const Parray&) = delete;
    Parray& operator=(const Parray&) = delete;

    // Derives the constants of the three mechanism models from nv.
    void init();
};

class Fit : public Parray {
public:
    std::string comment;

    // Loads a parameter-set file into Problem, xx and flx; returns its fit value,
    // or 1e12 when it cannot be opened or is malformed (then nothing changes).
    double read(int& extraint, double& extrareal, const std::string& path);
    // Writes the set; returns the number of the file written, or -1 (filenum
    // unchanged) when the file could not be created or written.
    int write(long time, int& filenum, double xi, double unused, bool newfile) const;
    // Statistics of the parameters over the saved sets 1 to nfiles that fit
    // within a chosen confidence level; returns the number of the best set.
    int parameterinterval(int nfiles, int ask);

    ~Fit() override {}
};

extern Fit Problem;
// true when the latest Fit::read loaded its whole file; false when the file
// could not be opened or was malformed (then nothing was changed).
extern bool readcomplete;
extern int inputfactor;  // k of the parameter-set directory sdata<k>/ (always 0)

// x rounded to n significant decimal digits, halves away from zero. A finite x
// gives a finite result: near the largest double, where the rounding would
// pass it, the n-digit value next toward zero. An infinite x (a product that
// overflowed) gives the largest n-digit value of its sign; NaN stays NaN.
double RoundToSignificantDigits(double x, int n);
