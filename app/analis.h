// Fitting and analyses of the parameter set: simulated annealing of the fitted
// parameters, the identifiability scan with its re-fit and time courses, and
// the concentration guard and confidence-level prompt they share.
#pragma once

#include <string>

class InputFile;

// What the re-fit of a scan step saved: the number of its parameter-set file
// (-1 when the set could not be saved), and whether that set is the stepped
// set whose concentrations ran away. Such a set is saved with the fit value
// its evaluation computed, and the scan measures it with a penalty of 9999
// added.
struct SavedStep {
    int set;
    bool runaway;
};

// A class without data that groups the annealing and identifiability operations.
class Analis {
public:
    // Fits the parameters of the fitted list of Problem for timelimit processor
    // seconds; each improved set is saved as a new parameter-set file. last is
    // not used.
    void annealing(double step, double T0, double Tend, int nchange, double timelimit, int last);

    // Steps each fitted parameter of the chosen range of the fitted list of
    // parameter-set file 1 by factor, up and down, from that set, re-fitting
    // the others when a step leaves the confidence region; logs every step to
    // iden/<k>. A set 1 that cannot be loaded, or whose evaluation fails in an
    // experiment, is said before anything is asked, and nothing is scanned.
    void identifiability(double factor);

    // The re-fit of one scan step: a short annealing of the fitted parameters
    // other than position k that ends once the fit is below limit + xi0 (or on
    // time), and saves the best set it reached. kend and fac are only printed.
    SavedStep idenannealing(double step, double T0, double Tend, int nchange, double timelimit, int k, int kend,
                            double limit, double xi0, double fac);
};

// The seed of the generator that the annealing and the re-fit draw from: the
// calendar time mixed with the process id, so that runs started in the same
// second (several fits in one directory) draw different trials.
unsigned random_seed(long long calendar_seconds, long long process_id);

// 1 when any final concentration of an experiment of the latest evaluation
// is greater than limit (a NaN never counts), otherwise 0.
int checkcon(double limit);

// The confidence-level prompt: 68, 95 and 99 % give the chi-square
// increments 1.0, 3.84 and 6.64; any other answer is asked again.
double get_chilimit();

// Whether the latest Fit::parameterinterval wrote output/par<k>.txt and
// output/statpar<k>.txt in full.
extern bool parameter_values_saved;
extern bool parameter_statistics_saved;

// Re-runs with full output the extreme accepted sets of the identifiability
// scan files of the fitted parameters; the runs are numbered base + 1, ...
void identimecourse(int base);

// The objective and the processor clock of the analyses. They are solve and
// the process's processor time in seconds; a test may replace them with a
// cheap synthetic objective and a clock of its own.
extern double (*fit_objective)();
extern double (*fit_clock)();

// exp((current - newvalue) / temperature): the acceptance measure of a trial.
double acceptance_crit(double current, double newvalue, double temperature);

// A trial is accepted when its acceptance measure exceeds the last uniform
// draw of the trial (strictly: NaN and -1 never do).
bool trial_accepted(double crit, double lastdraw);

// Number of fitted parameters: entries of Parray::par from 1 before the first
// negative one, at most nNV - 1.
int fitted_count();

// The extreme accepted cumulative factors of one identifiability scan file.
// A factor is accepted when its line's increase of the fit value is below the
// limit (strictly); both extremes start at 1.0 with set 1, and only a strictly
// more extreme accepted factor replaces them.
struct ScanExtremes {
    double largest = 1.0;
    int largestset = 1;
    double smallest = 1.0;
    int smallestset = 1;
};

// Reads the lines "s factor set fit increase" of a scan file. A line that does
// not hold these five fields (or is longer than any scan line), or a read
// error, ends the reading with a message naming path; blank lines are skipped.
ScanExtremes scan_extremes(InputFile& in, double limit, const std::string& path);
