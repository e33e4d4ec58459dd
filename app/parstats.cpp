// Parameter-variation statistics: how far each kinetic parameter varies over
// the saved parameter sets that fit about as well as the best one, and the
// confidence-level prompt of the analyses.
#include "analis.h"

#include "console.h"
#include "fluxes.h"
#include "outputfile.h"
#include "parray.h"

#include <cmath>
#include <iostream>
#include <string>

namespace {

// The store of the loaded sets: row = parameter or flux index, column = set
// number - 1. Static, so its pages cost nothing until a call fills them.
const int maxsets = 40000;
const int maxpar = 490;
const int maxflux = 163;
double nv$[maxpar][maxsets];
double flx$[maxflux][maxsets];
double chi[maxsets];

// A set whose file could be loaded: Fit::read gives 1e12 for one that could
// not, and a NaN fit value describes no fit.
bool readable(double fit) { return std::fabs(fit) < 1e12; }

// Says that one of the two files could not be created (its text is then
// lost); nothing when it was.
void say_if_not_created(OutputFile& file, const std::string& path, const char* what)
{
    if (!file.is_open())
        std::cout << path << " cannot be created (" << file.why() << "): the " << what << " not saved" << std::endl;
}

// Puts one of the two files in place; false, with a message, when it was not
// created or not written in full.
bool place(OutputFile& file, const std::string& path, const char* what)
{
    if (!file.is_open()) return false;
    if (file.put_in_place()) return true;
    std::cout << path << " could not be written in full (" << file.why() << "): the " << what << " not saved"
              << std::endl;
    return false;
}

}  // namespace

bool parameter_values_saved = false;
bool parameter_statistics_saved = false;

double get_chilimit()
{
    for (;;) {
        std::cout << "Select confidence level % (68,95 or 99):" << std::endl;
        int level = 0;
        if (read_whole_number(level)) {
            if (level == 99) return 6.64;
            if (level == 95) return 3.84;
            if (level == 68) return 1.0;
        }
        std::cout << "Value must be 68,95 or 99" << std::endl;
    }
}

int Fit::parameterinterval(int nfiles, int ask)
{
    parameter_values_saved = parameter_statistics_saved = false;
    if (nNV > maxpar || nflx > maxflux) {
        std::cout << "Warning, not enrough space alocated to storage npar should be at least " << nNV
                  << " and nflx$ at least " << nflx << std::endl;
        return 10000;
    }
    if (nfiles >= maxsets) {
        std::cout << "There are " << nfiles << " parameter-set files in sdata" << inputfactor
                  << "/: the statistics holds at most " << maxsets - 1 << " sets; no statistics is made"
                  << std::endl;
        return 0;
    }
    if (nfiles < 0) nfiles = 0;

    for (int i = 1; i <= nfiles; i++) {
        int extraint = 0;
        double extrareal = 0;
        const std::string path = "sdata" + std::to_string(inputfactor) + "/" + std::to_string(i);
        chi[i - 1] = read(extraint, extrareal, path);
        for (int j = 0; j < nNV; j++) nv$[j][i - 1] = nv[j];
        for (int j = 0; j < nflx; j++) flx$[j][i - 1] = flx[j];
    }

    std::cout << std::endl << nfiles << "Total Files" << std::endl;
    std::cout << "//////////////Parameter_Variation" << std::endl;
    double limit = 0;
    if (ask) {
        limit = get_chilimit();
        std::cout << "Maximum DeltaChi is " << limit << std::endl;
    }

    // The files of an earlier run are replaced only once the question is
    // answered: an input that ends there leaves them as they are.
    const std::string valuespath = "output/par" + std::to_string(inputfactor) + ".txt";
    const std::string statspath = "output/statpar" + std::to_string(inputfactor) + ".txt";
    OutputFile valuesfile(valuespath), statsfile(statspath);
    say_if_not_created(valuesfile, valuespath, "parameter values are");
    say_if_not_created(statsfile, statspath, "statistics are");
    std::ostream& parvalues = valuesfile.out();
    std::ostream& parstats = statsfile.out();
    parstats << "\n" << nfiles << " Files\n" << "Parameter_Variation\n";

    // The best set: the readable set with the smallest absolute fit value; the
    // first of equal minima wins.
    int best = 0;
    double smallest = 0;
    for (int i = 1; i <= nfiles; i++) {
        const double a = std::fabs(chi[i - 1]);
        if (readable(chi[i - 1]) && (best == 0 || smallest > a)) {
            smallest = a;
            best = i;
        }
    }
    if (best == 0) {
        std::cout << (nfiles == 0 ? "There is no parameter-set file" : "No parameter-set file could be loaded")
                  << " in sdata" << inputfactor << "/: there is no best set and no set is selected" << std::endl;
    } else {
        limit += smallest;
        std::cout << "Bestfit " << best << " " << smallest << " Maximum_Xi_Selected:" << limit << std::endl;
    }

    if (ask) {
        parstats << "Namepar Min Max  Bestfit\n";
        int count = 0;
        if (best != 0) {
            for (int j = 0; j < nNV; j++) {
                parstats << "\n" << namepar[j] << " ";
                parvalues << "\n" << namepar[j] << " ";
                double minimum = 0, maximum = 0;
                count = 0;
                for (int i = 1; i <= nfiles; i++) {
                    const double c = chi[i - 1];
                    if (!readable(c) || !(std::fabs(c) <= limit)) continue;
                    const double v = nv$[j][i - 1];
                    parvalues << v << " ";
                    if (count == 0) {
                        minimum = maximum = v;
                    } else if (v > maximum) {
                        maximum = v;
                    } else if (v < minimum) {
                        minimum = v;
                    }
                    count++;
                }
                parstats << minimum << " " << maximum << " " << nv$[j][best - 1];
                parvalues << "   " << nv$[j][best - 1];
            }
        }
        parstats << "\n" << count << " files selected";
        std::cout << std::endl << count << " files selected" << std::endl;
    }
    parameter_values_saved = place(valuesfile, valuespath, "parameter values are");
    parameter_statistics_saved = place(statsfile, statspath, "statistics are");
    return best;
}
