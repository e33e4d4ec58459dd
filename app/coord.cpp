// Simulated annealing of the fitted parameters, the identifiability scan with
// its re-fit, and the time courses of the sets that the scan accepted.
//
// Random numbers come from the C library's rand(), seeded once by main. A
// trial draws, for each parameter it changes, first a position in the fitted
// list and then the factor of that parameter; the factor draw of the last
// changed parameter is the number the acceptance test compares with.
#include "analis.h"

#include "concentrations.h"
#include "console.h"
#include "fluxes.h"
#include "inputfile.h"
#include "objective.h"
#include "outputfile.h"
#include "parray.h"
#include "processor_clock.h"
#include "runstate.h"
#include "ties.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Processor seconds of this process and of the experiment processes of its
// evaluations.
double processor_seconds() { return static_cast<double>(processor_microseconds()) / 1e6; }

}  // namespace

double (*fit_objective)() = solve;
double (*fit_clock)() = processor_seconds;

namespace {

const double concentration_limit = 50;
// Added to the fit value of a stepped set whose concentrations ran away: the
// identifiability scan takes such a set as outside the confidence region.
const double runaway_penalty = 9999;

// One evaluation of the objective. seconds receives its processor time with
// the fraction: the time budgets count it, since tf holds whole seconds (at
// least 1) and would overstate short evaluations.
double evaluate(double& seconds)
{
    const double t0 = fit_clock();
    const double value = fit_objective();
    seconds = std::max(0.0, fit_clock() - t0);
    return value;
}

double uniform_draw() { return std::rand() / 2147483647.0; }

const std::string& fitted_name(int k)
{
    static const std::string none;
    if (k < 1 || k >= nNV) return none;
    const int i = Parray::par[k];
    return i >= 0 && i < nNV ? Parray::namepar[i] : none;
}

// The name as standard output shows it. Names come from a set file, and a
// terminal would act on control bytes in them, so these are shown escaped;
// the files the analyses write keep the names as they are.
std::string shown_name(int k) { return printable(fitted_name(k)); }

// The changes of one trial: the chosen positions in the order drawn, each with
// the value its parameter had before.
struct Trial {
    std::vector<std::pair<int, double>> changed;  // parameter index, previous value
    std::vector<int> positions;
    double lastdraw = 0;

    bool chosen(int d) const { return std::find(positions.begin(), positions.end(), d) != positions.end(); }

    // Changes count distinct positions of the nfit fitted ones, never one
    // that is kept (kept[d] true), each by a factor between 1 - step/2 and
    // 1 + step/2. The caller makes sure count positions that are not kept
    // exist.
    void perturb(double step, int count, int nfit, const std::vector<bool>& kept)
    {
        positions.clear();
        changed.clear();
        for (int c = 0; c < count; c++) {
            int d;
            do d = std::rand() % nfit + 1;
            while (kept[d] || chosen(d));
            positions.push_back(d);
            const int i = Parray::par[d];
            changed.emplace_back(i, Problem.nv[i]);
            lastdraw = uniform_draw();
            Problem.nv[i] = RoundToSignificantDigits((1 - (0.5 - lastdraw) * step) * Problem.nv[i], 6);
        }
    }

    // Puts back the values of before the trial (in reverse order, so that a
    // parameter listed twice in the fitted list gets its first value back).
    void restore() const
    {
        for (auto it = changed.rbegin(); it != changed.rend(); ++it) Problem.nv[it->first] = it->second;
    }
};

// The positions 1 .. nfit of the fitted list whose parameter a tie sets: a
// change to it would be overwritten by the tie before the evaluation.
std::vector<bool> tied_positions(int nfit)
{
    std::vector<bool> tied(static_cast<std::size_t>(nfit) + 1, false);
    for (int k = 1; k <= nfit; k++) tied[k] = tie_source(Parray::par[k]) >= 0;
    return tied;
}

// Names each fitted parameter that a tie sets; what follows the colon says
// what is not done with it.
void say_tied(const std::vector<bool>& tied, const char* notdone)
{
    for (std::size_t k = 1; k < tied.size(); k++)
        if (tied[k])
            std::cout << shown_name(static_cast<int>(k)) << " is in the fitted list, but its tie sets it from "
                      << printable(Parray::namepar[tie_source(Parray::par[k])]) << ": " << notdone << std::endl;
}

int untied_count(const std::vector<bool>& tied) { return static_cast<int>(std::count(tied.begin() + 1, tied.end(), false)); }

// The names of the fitted parameters that no tie sets.
void print_fitted_names(const std::vector<bool>& tied)
{
    for (std::size_t k = 1; k < tied.size(); k++)
        if (!tied[k]) std::cout << shown_name(static_cast<int>(k)) << std::endl;
}

// Asks for a position of the fitted list until a whole number is typed.
int read_position(const char* prompt)
{
    for (;;) {
        std::cout << prompt << std::flush;
        int v = 1;
        if (read_whole_number(v)) return v;
        std::cout << "Please enter a whole number" << std::endl;
    }
}

// Limits a scan position to the fitted list 1 .. nfit, saying so when it was outside.
int limit_position(int value, int nfit, const char* which)
{
    const int limited = std::min(std::max(value, 1), nfit);
    if (limited != value)
        std::cout << "The " << which << " parameter " << value << " is outside the fitted list (1 to " << nfit
                  << "): " << limited << " is used" << std::endl;
    return limited;
}

// The positions start .. end of the scan, limited to the fitted list 1 .. nfit
// where they lie outside it. A range that holds no position of the list (a
// start after the end, or a range wholly before or after the list) stays
// empty, with a message, and false is returned.
bool limit_range(int& start, int& end, int nfit)
{
    if (start > end) {
        std::cout << "The starting parameter " << start << " is after the end parameter " << end
                  << ": no parameter is scanned" << std::endl;
        return false;
    }
    if (end < 1 || start > nfit) {
        std::cout << "The parameters " << start << " to " << end << " lie outside the fitted list (1 to " << nfit
                  << "): no parameter is scanned" << std::endl;
        return false;
    }
    start = limit_position(start, nfit, "starting");
    end = limit_position(end, nfit, "end");
    return true;
}

std::string set_path(int n) { return "sdata" + std::to_string(inputfactor) + "/" + std::to_string(n); }

// Writes output/fittedpar, the numbered fitted list of the set in memory, from
// which the positions of the scan are chosen.
void write_fitted_list(int nfit)
{
    const char* const path = "output/fittedpar";
    OutputFile list(path);
    for (int k = 1; k <= nfit; k++) list.out() << k << ") " << fitted_name(k) << "\n";
    if (!list.is_open())
        std::cout << path << " cannot be created (" << list.why() << "): the list of fitted parameters is not saved"
                  << std::endl;
    else if (!list.put_in_place())
        std::cout << path << " could not be written in full (" << list.why()
                  << "): the list of fitted parameters is not saved" << std::endl;
}

// After the evaluation of the reference set: false when each experiment was
// read and its solver ran through. Otherwise its objective holds the penalty
// of each failed experiment, no region can be measured from it, and this says
// so, with the reference, the objective and which experiments failed and why.
bool say_failed_reference(const std::string& reference, double objective)
{
    std::vector<std::string> failed;
    for (int n = 0; n < 3; n++) {
        const ExperimentOutcome& o = experiment_outcomes[n];
        if (!o.read)
            failed.push_back(std::string(experiment_label(n + 1)) + " (its data file could not be read)");
        else if (o.solver.failed)
            failed.push_back(std::string(experiment_label(n + 1)) + " (its solver failed)");
    }
    if (failed.empty()) return false;
    std::cout << "The reference set " << reference << " fails in experiment" << (failed.size() > 1 ? "s " : " ");
    for (std::size_t i = 0; i < failed.size(); i++)
        std::cout << (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") << failed[i];
    std::cout << ": its objective " << objective
              << " holds the penalty of each, so no confidence region can be measured from it and no parameter is "
                 "scanned"
              << std::endl;
    return true;
}

// Saves the set in memory, with the fit value fit, as a new numbered set; the
// number it took, or -1 when it could not be saved.
int save_new(double fit) { return Problem.write(tf, ifn, fit, 0, true); }

// The best set a fit has reached: its parameters, the fluxes of its
// evaluation, the fit value that evaluation computed (the value the set is
// saved with), the value the fit compares trials with, and the number of the
// file that holds it.
struct BestSet {
    std::vector<double> parameters, rates;
    double fit = 0, value = 0;
    int file = -1;

    // Takes the set in memory, just evaluated, as the best.
    void take(double fitvalue, double comparedvalue)
    {
        parameters.assign(Problem.nv, Problem.nv + nNV);
        rates.assign(flx, flx + nflx);
        fit = fitvalue;
        value = comparedvalue;
    }

    // Puts the best set back in memory.
    void put_back() const
    {
        std::copy(parameters.begin(), parameters.end(), Problem.nv);
        std::copy(rates.begin(), rates.end(), flx);
    }

    // Saves the set in memory as a new numbered set and takes it as the best;
    // false, with the best left as it was, when it could not be saved.
    bool save_and_take(double fitvalue, double comparedvalue)
    {
        const int saved = save_new(fitvalue);
        if (saved < 0) return false;
        take(fitvalue, comparedvalue);
        file = saved;
        return true;
    }
};

// One trial's evaluation after its perturbation: the ties, the objective, the
// value rounded to 4 digits and the acceptance criterion against the current
// value (-1, with a warning, when a concentration ran away).
struct Scored {
    double raw, value, temperature, crit;
    bool runaway;
};
Scored score_trial(double current, double elapsed, double timelimit, double T0, double Tend, double& seconds);

}  // namespace

unsigned random_seed(long long calendar_seconds, long long process_id)
{
    // The seed sequence takes each word modulo 2^32 and spreads every bit of
    // both numbers over the seed.
    const auto t = static_cast<unsigned long long>(calendar_seconds);
    const auto p = static_cast<unsigned long long>(process_id);
    std::seed_seq mix{t, t >> 32, p, p >> 32};
    std::uint32_t seed = 0;
    mix.generate(&seed, &seed + 1);
    return seed;
}

int checkcon(double limit)
{
    for (const ExperimentOutcome& o : experiment_outcomes)
        if (o.largest_final_concentration > limit) return 1;
    return 0;
}

double acceptance_crit(double current, double newvalue, double temperature)
{
    return std::exp((current - newvalue) / temperature);
}

bool trial_accepted(double crit, double lastdraw) { return crit > lastdraw; }

namespace {
Scored score_trial(double current, double elapsed, double timelimit, double T0, double Tend, double& seconds)
{
    parameter_ratio();
    Scored r;
    r.temperature = (1 - elapsed / timelimit) * T0 + Tend;
    r.raw = evaluate(seconds);
    r.value = RoundToSignificantDigits(r.raw, 4);
    r.crit = acceptance_crit(current, r.value, r.temperature);
    r.runaway = checkcon(concentration_limit) == 1;
    if (r.runaway) {
        std::cout << "Warning concentration greater than 50" << std::endl;
        r.crit = -1;
    }
    return r;
}
}  // namespace

int fitted_count()
{
    int n = 0;
    while (n < nNV - 1 && Parray::par[n + 1] >= 0) n++;
    return n;
}

void Analis::annealing(double step, double T0, double Tend, int nchange, double timelimit, int)
{
    const int nfit = fitted_count();
    if (nfit == 0) {
        std::cout << "No parameter of the set is marked as fitted: there is nothing to fit" << std::endl;
        return;
    }
    const std::vector<bool> tied = tied_positions(nfit);
    say_tied(tied, "it is not fitted");
    const int nfree = untied_count(tied);
    if (nfree == 0) {
        std::cout << "Every fitted parameter is set by a tie: there is nothing to fit" << std::endl;
        return;
    }
    if (nchange < 1) {
        std::cout << "A trial that changes " << nchange << " parameters changes nothing: no fitting is run"
                  << std::endl;
        return;
    }
    bool anynonzero = false;
    for (int k = 1; k <= nfit; k++) anynonzero = anynonzero || (!tied[k] && Problem.nv[Parray::par[k]] != 0);
    if (!anynonzero) {
        // A change multiplies the value, so such a set could never change and
        // the trials would be accepted for ever.
        std::cout << "Every fitted parameter is 0 and no trial can change it: no fitting is run" << std::endl;
        return;
    }

    double seconds = 0;
    const double raw0 = evaluate(seconds);
    double current = RoundToSignificantDigits(raw0, 4);
    // The best set is the loaded one until a trial beats it; each that does
    // is saved when it is found.
    BestSet best;
    best.take(raw0, current);
    best.file = file0;

    std::cout << "parameters being fitted:" << std::endl;
    print_fitted_names(tied);
    std::cout << std::endl << "Annealing" << std::endl;
    double elapsed = 1.0;

    if (timelimit == 0) {
        std::cout << "The time limit is 0: no trial is run" << std::endl;
        std::cout << "bestresult: file " << best.file << ",Xi=" << best.value << std::endl;
        return;
    }
    const int count = std::min(nchange, nfree);
    if (count < nchange)
        std::cout << "Only " << nfree << " parameters are fitted: every trial changes all of them" << std::endl;

    const auto say_trial = [](bool saved, double value) {
        std::cout << (saved ? "Parameters saved" : "Parameters accepted") << " xi=" << value << " t= " << tf
                  << std::endl;
    };

    Trial trial;
    for (;;) {
        trial.perturb(step, count, nfit, tied);
        const auto [raw, value, temperature, crit, runaway] =
            score_trial(current, elapsed, timelimit, T0, Tend, seconds);
        std::cout << "lsf " << best.file << " time/timelimit=" << elapsed / 3600 << "/" << timelimit / 3600
                  << " temp=" << temperature << " crit=" << crit << " sign=" << trial.lastdraw << " xi=" << value
                  << std::endl;
        elapsed += seconds;

        // Past the time limit the run ends at the first rejected trial, and
        // there only a trial that beats the current value can be accepted. The
        // temperature is negative past the limit and grows in size with the
        // elapsed time, so that a worse trial would be accepted ever more
        // surely and the chain would walk on; an unchanged value, as from an
        // objective that does not respond to the fitted parameters (no data,
        // or every experiment failing), does not beat it either.
        const bool overtime = elapsed >= timelimit;
        if ((!overtime || value < current) && trial_accepted(crit, trial.lastdraw)) {
            // Only a trial that beats the best value is saved; one that could
            // not be saved leaves the best as it was, so that the next better
            // trial tries again.
            say_trial(best.value > value && best.save_and_take(raw, value), value);
            current = value;
            continue;
        }
        // The trial that ends the run is not accepted, but a better set
        // than the best one that it found is kept.
        if (overtime && !runaway && best.value > value && best.save_and_take(raw, value)) say_trial(true, value);
        trial.restore();
        if (overtime) {
            std::cout << "bestresult: file " << best.file << ",Xi=" << best.value << std::endl;
            return;
        }
    }
}

SavedStep Analis::idenannealing(double step, double T0, double Tend, int nchange, double timelimit, int k,
                                int kend, double limit, double xi0, double fac)
{
    double seconds = 0;
    const double current0 = RoundToSignificantDigits(evaluate(seconds), 4);
    double current = current0;
    // The best set reached, saved when the re-fit ends: the stepped set, then
    // every accepted trial that beats it. A stepped set whose concentrations
    // ran away is compared with the penalty added, and saved with the value
    // its evaluation computed; no accepted trial is such a set.
    const bool stepped_runaway = checkcon(concentration_limit) != 0;
    BestSet best;
    best.take(current0, current0 + (stepped_runaway ? runaway_penalty : 0));
    bool stepped_is_best = true;
    const auto save_best = [&]() { return SavedStep{save_new(best.fit), stepped_runaway && stepped_is_best}; };

    std::ostringstream headtext;
    headtext << k << "/" << kend << " " << shown_name(k) << " factor " << fac << ": ";
    const std::string head = headtext.str();
    std::cout << std::endl << "Annealing" << std::endl << head << std::flush;

    const double threshold = limit + xi0;
    if (threshold > best.value) return save_best();

    const int nfit = fitted_count();
    const std::vector<bool> tied = tied_positions(nfit);
    std::vector<bool> kept = tied;
    if (k >= 1 && k <= nfit) kept[k] = true;
    const int others = untied_count(kept);
    if (others < 1) {
        std::cout << "no other fitted parameter to re-fit, the stepped set is saved as it is" << std::endl;
        return save_best();
    }

    print_fitted_names(tied);
    std::cout << std::endl << "Annealing" << std::endl;
    double elapsed = 1.0;
    double sincegain = 1.0;
    double gainref = best.value;
    const int count = std::max(0, std::min(nchange, others));

    Trial trial;
    for (;;) {
        trial.perturb(step, count, nfit, kept);
        const auto [raw, value, temperature, crit, runaway] =
            score_trial(current, elapsed, timelimit, T0, Tend, seconds);
        std::cout << head << "time/timelimit=" << elapsed / 3600 << "/" << timelimit / 3600 << " "
                  << "soltime " << sincegain / 3600 << "/" << timelimit / 9000 << " temp=" << temperature
                  << " crit=" << crit << " sign=" << trial.lastdraw << " xi=" << value << std::endl;
        elapsed += seconds;
        sincegain += seconds;

        const bool accepted = trial_accepted(crit, trial.lastdraw);
        if (accepted) {
            // Nothing is saved here: the re-fit saves its best set when it ends.
            std::cout << "Parameters accepted" << std::endl;
            if (best.value > value) {
                if (gainref - value > 0.2) {
                    sincegain = 0;
                    gainref = value;
                }
                best.take(raw, value);
                stepped_is_best = false;
            }
            current = value;
        }
        if (sincegain >= timelimit / 2.5 || elapsed >= timelimit || threshold > best.value) {
            best.put_back();
            return save_best();
        }
        if (!accepted) trial.restore();
    }
}

void Analis::identifiability(double factor)
{
    // Every direction steps from the reference set with its ties applied: the
    // fitted list that the scan walks, the list from which its positions are
    // chosen, and the objective from which the region is measured are that
    // set's, whatever set is loaded when the scan starts.
    const std::string reference = set_path(1);
    int extraint = 0;
    double extrareal = 0;
    const auto load_reference = [&]() {
        Problem.read(extraint, extrareal, reference);
        if (!readcomplete)
            std::cout << std::endl
                      << "The reference set " << reference << " cannot be loaded: the identifiability scan stops"
                      << std::endl;
        else
            parameter_ratio();
        return readcomplete;
    };
    if (!load_reference()) return;

    const int nfit = fitted_count();
    write_fitted_list(nfit);
    if (nfit == 0) {
        std::cout << "No parameter of the set is marked as fitted: there is nothing to scan" << std::endl;
        return;
    }
    say_tied(tied_positions(nfit), "it is not fitted and not scanned");

    double seconds = 0;
    const double xistart = evaluate(seconds);
    if (say_failed_reference(reference, xistart)) return;

    std::cout << std::endl << "Identifiability study:" << std::endl;
    const double limit = get_chilimit();
    std::cout << "Maximum DeltaChi is " << limit << std::endl;
    int start = read_position("enter starting parameter?");
    int end = read_position("enter end parameter?");
    const bool any = limit_range(start, end, nfit);
    const double threshold = limit + xistart;
    const int maxsteps = 97;

    for (int k = start; any && k <= end && Parray::par[k] >= 0; k++) {
        if (tie_source(Parray::par[k]) >= 0) continue;  // said above
        std::cout << shown_name(k) << std::flush;
        for (const double e : {1.0, -1.0}) {
            if (!load_reference()) return;
            if (k > fitted_count()) {
                std::cout << std::endl
                          << "Position " << k << " is not in the fitted list of the reference set " << reference
                          << ": the identifiability scan stops" << std::endl;
                return;
            }
            const int i = Parray::par[k];
            for (int n = 1;;) {
                Problem.nv[i] = RoundToSignificantDigits(std::pow(factor, e) * Problem.nv[i], 6);
                parameter_ratio();
                const double s = n * e;
                const double cumulative = std::pow(factor, s);
                const SavedStep step = idenannealing(0.02, 0.1, 0.0, 10, 54000.0, k, end, limit, xistart, cumulative);
                if (step.set < 0) {
                    std::cout << "The stepped set could not be saved: the scan of " << shown_name(k)
                              << " ends in this direction" << std::endl;
                    break;
                }
                const double saved = Problem.read(extraint, extrareal, set_path(step.set));
                // A stepped set whose concentrations ran away is measured
                // with the penalty added, as its re-fit measured it: the
                // increase of its line carries it, so that the time courses
                // do not take the set as accepted.
                const double measured = step.runaway ? saved + runaway_penalty : saved;
                {
                    const std::string path = "iden/" + std::to_string(k);
                    std::ostringstream line;
                    line << s << " " << cumulative << " " << step.set << " " << saved << " " << measured - xistart
                         << "\n";
                    std::string why;
                    if (!append_line(path, line.str(), why))
                        std::cout << path << " cannot be written (" << why << "): the scan line is lost" << std::endl;
                }
                if (!(threshold > measured)) break;
                if (++n == maxsteps + 1) break;
            }
        }
    }
}

ScanExtremes scan_extremes(InputFile& in, double limit, const std::string& path)
{
    ScanExtremes x;
    std::string line;
    for (int number = 1; !in.at_end_of_file(); number++) {
        const InputFile::Got got = in.rest_of_line(line);
        if (got == InputFile::too_long) {
            std::cout << path << ", line " << number << ": a line of more than " << InputFile::maxline
                      << " characters is not a scan line; the rest of the file is not read" << std::endl;
            break;
        }
        if (got == InputFile::read_failed || (!in.skip_line() && in.failed())) {
            std::cout << path << " could not be read (" << in.why() << "); the rest of the file is not read"
                      << std::endl;
            break;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        double s, cumulative, saved, increase;
        int set;
        if (!(fields >> s >> cumulative >> set >> saved >> increase)) {
            std::cout << path << ", line " << number
                      << ": not a scan line (step, factor, set, fit value, increase); the rest of the file is not read"
                      << std::endl;
            break;
        }
        if (cumulative > x.largest && limit > increase) {
            x.largest = cumulative;
            x.largestset = set;
        }
        if (cumulative < x.smallest && limit > increase) {
            x.smallest = cumulative;
            x.smallestset = set;
        }
    }
    return x;
}

namespace {

// The set number that begins a line of iden/list.
bool parse_set_number(const std::string& w, long& n)
{
    char* end = nullptr;
    errno = 0;
    n = std::strtol(w.c_str(), &end, 10);
    return end != w.c_str() && *end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX;
}

// Writes iden/list: the extreme accepted sets of the scan file of every fitted
// position, two lines each. False, with a message, when the list could not be
// written.
bool write_list(const char* path, double limit)
{
    OutputFile list(path);
    if (!list.is_open()) {
        std::cout << path << " cannot be created (" << list.why() << "): no time course is run" << std::endl;
        return false;
    }
    for (int t = 1; t < nNV && Parray::par[t] >= 0; t++) {
        // A missing scan file is one that the scan has not reached: it adds
        // nothing, silently. Anything else that cannot be read is said.
        const std::string scanpath = "iden/" + std::to_string(t);
        InputFile scan(scanpath);
        if (scan.status() == InputFile::not_regular) {
            std::cout << "Scan file " << scanpath << " is " << scan.why()
                      << ", not a regular file: its parameter gets no time course" << std::endl;
            continue;
        }
        if (scan.status() != InputFile::opened) {
            if (!scan.missing())
                std::cout << "Scan file " << scanpath << " cannot be opened (" << scan.why()
                          << "): its parameter gets no time course" << std::endl;
            continue;
        }
        const ScanExtremes x = scan_extremes(scan, limit, scanpath);
        list.out() << x.largestset << " " << t << " " << x.largest << "\n"
                   << x.smallestset << " " << t << " " << x.smallest << "\n"
                   << std::flush;
    }
    if (list.put_in_place()) return true;
    std::cout << path << " could not be written in full (" << list.why() << "): no time course is run" << std::endl;
    return false;
}

}  // namespace

void identimecourse(int base)
{
    const double limit = get_chilimit();
    std::cout << "Maximum DeltaChi is " << limit << std::endl;
    const char* const path = "iden/list";
    if (!write_list(path, limit)) return;

    numb = base;
    InputFile list(path);
    if (list.status() != InputFile::opened) {
        std::cout << path << " cannot be read (" << list.why() << "): no time course is run" << std::endl;
        return;
    }
    // Each line begins with the number of a set to run.
    std::string word;
    long n = 0;
    while (list.word(word) == InputFile::got && parse_set_number(word, n)) {
        std::cout << n << std::endl;
        list.skip_line();
        numb++;
        fulloutput = 1;
        const std::string setpath = "sdata0/" + std::to_string(n);
        Problem.read(itmp, tmp, setpath);
        if (!readcomplete) {
            // Running the set in memory instead would label its time courses
            // with a set they do not belong to.
            std::cout << "Parameter-set file " << setpath << " cannot be loaded: run " << numb << " is not made"
                      << std::endl;
            continue;
        }
        // Each set is run with its ties applied, as start-up and the other
        // tasks run a loaded set (a set the program wrote holds them).
        parameter_ratio();
        xi0 = fit_objective();
        say_unscored_experiments(true);
    }
    if (list.failed())
        std::cout << path << " could not be read (" << list.why() << "): no more of its runs are made" << std::endl;
    fulloutput = 0;
}
