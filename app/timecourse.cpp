// One sampling interval run with full output: the interval integrated in steps
// of one second, the time courses of the concentrations, net fluxes and
// mass-isotopomer fractions written after every step, and the report texts foc
// and fol brought up to the state at the sampling time.
//
// The three files of an experiment are begun when its first interval begins
// and put in place when its last one ends, so they hold the whole experiment:
// the header, the line of time 0 for the initial state and one line per step,
// the time field counting seconds since the start of the experiment. Every
// line holds the state at its time, and its fluxes are the rates of that state.
#include "directory_lock.h"
#include "driver.h"
#include "outputfile.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "reports.h"
#include "runstate.h"
#include "state.h"
#include "timecourse.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

int timecourses_saved = 0;
int timecourses_lost = 0;
bool timecourse_files = true;

namespace {

// A remainder of an interval shorter than this is rounding noise of the
// sampling times (minutes times 60), not a step to integrate: the solver cannot
// start over a span that short.
const double shortest_step = 1e-6;

// The three files of an experiment, in the order they are written and put in
// place.
enum Kind {
    concentration,    // kin: the 79 concentrations
    flux,             // kinf: net rates, one column per reaction or reversible pair
    mass_isotopomer,  // label: fractions of the eight measured series
    kinds
};
const char* const kind_name[kinds] = {"kin", "kinf", "label"};

// The files of the running experiment, each written under a temporary name;
// none while they are not being saved. What holds on the disk: each of the
// three files there is whole, the one of this run or what was there before.
// When one of them cannot be created or written in full, or a target can no
// longer be replaced when the experiment ends, none is put in place.
// Otherwise they are renamed into place one after the other, in the order of
// Kind, under the lock of output/kin where it can be had, and then all three
// are of this run: another run that places its files under the lock as well
// places its three before these or after them, never between. A kill of the
// run, or a rename that fails (a change in output/kin, an error of the disk),
// between the first rename and the last leaves the first ones of this run and
// the others as they were (of an earlier run, or none): a failed rename is
// said, with which files are of this run and which stay as they were; a kill
// is not. A killed run can also leave its temporaries.
std::unique_ptr<OutputFile> files[kinds];
std::ostream nowhere{nullptr};  // takes the lines of a file not being saved

std::ostream& out(Kind k) { return files[k] ? files[k]->out() : nowhere; }

// Whether the files of the running experiment are being saved: they all are
// or none is.
bool saving() { return files[concentration] != nullptr; }

void drop_files()
{
    for (std::unique_ptr<OutputFile>& f : files) f.reset();
}

// The experiments of an evaluation, by number 1, 2, 3.
const char* const label[] = {"A1", "A2", "B"};
const int experiments = sizeof label / sizeof label[0];

std::string experiment_name(int exper)
{
    return exper >= 1 && exper <= experiments ? label[exper - 1] : std::to_string(exper);
}

std::string filename(Kind k, int exper)
{
    char name[50];
    std::snprintf(name, sizeof name, "output/kin/%s%s_%i.csv", kind_name[k], experiment_name(exper).c_str(), numb);
    return name;
}

void say_file(Kind k, int exper, const char* what, const std::string& why)
{
    std::cout << "Time-course file " << filename(k, exper) << " " << what << " (" << why
              << "): its time course is not saved" << std::endl;
}

// The files of kinds from to to - 1, as a message lists them.
std::string listed(int from, int to, int exper)
{
    std::string list;
    for (int k = from; k < to; k++) list += (k == from ? "" : k + 1 == to ? " and " : ", ") + filename(Kind(k), exper);
    return list;
}

// Says that file k of an experiment could not be renamed into place: the
// files before it are of this run, it and those after it stay as they were.
void not_placed(Kind k, int exper, const std::string& why)
{
    std::cout << "Time-course file " << filename(k, exper) << " could not be put in place (" << why
              << "), so the time course of experiment " << experiment_name(exper);
    if (k == 0)
        std::cout << " is not saved: its three files stay as they were";
    else
        std::cout << " is saved only in part: " << listed(0, k, exper) << (k == 1 ? " is" : " are") << " of this run, "
                  << listed(k, kinds, exper) << (k + 1 == kinds ? " stays as it was" : " stay as they were");
    std::cout << std::endl;
}

// Drops the files begun for an experiment whose time course is not saved, and
// says so for the experiment: its other files are not saved either.
void not_saved(int exper)
{
    drop_files();
    std::cout << "The time course of experiment " << experiment_name(exper)
              << " is not saved: none of its three files (" << filename(concentration, exper) << ", "
              << filename(flux, exper) << ", " << filename(mass_isotopomer, exper)
              << ") is written, and those of an earlier run stay as they were" << std::endl;
}

// Begins the three files of an experiment. When one cannot be created, each
// that cannot is said and none is written: the run goes on without them.
void begin_files(int exper)
{
    bool all = true;
    for (int k = 0; k < kinds; k++) {
        files[k] = std::make_unique<OutputFile>(filename(Kind(k), exper));
        if (files[k]->is_open()) continue;
        say_file(Kind(k), exper, "cannot be created", files[k]->why());
        all = false;
    }
    if (!all) not_saved(exper);
}

// Ends the files of an experiment: all three are written out and every
// target is checked before the first is put in place, so that they are
// placed together or, when any of that fails, none is. The experiment counts
// as saved when all three were placed.
void finish(int exper)
{
    bool whole = true;
    for (int k = 0; k < kinds; k++)
        if (!files[k]->finish()) {
            say_file(Kind(k), exper, "could not be written in full", files[k]->why());
            whole = false;
        }
    if (whole)
        for (int k = 0; k < kinds; k++) {
            if (files[k]->target_is_replaceable()) continue;
            say_file(Kind(k), exper, "can no longer be replaced", files[k]->why());
            whole = false;
        }
    if (!whole) {
        not_saved(exper);
        timecourses_lost++;
        return;
    }

    // The renames are made under the lock of output/kin, so that a run that
    // takes it to place its own three waits for all three of these. Only a
    // change in output/kin between the check and the renames (or an error of
    // the disk) can stop a file here; those placed before it are then the new
    // ones, and it and those after it stay as they were.
    const DirectoryLock lock("output/kin/");
    for (int k = 0; k < kinds; k++) {
        if (files[k]->put_in_place()) continue;
        not_placed(Kind(k), exper, files[k]->why());
        drop_files();
        timecourses_lost++;
        return;
    }
    drop_files();
    timecourses_saved++;
}

void concentrations(std::ostream& out)
{
    for (int i = 0; i < numx; i++) out << yy[i] << ";";
    out << "\n" << std::flush;
}

// One column per irreversible reaction and per reversible pair, the pair as its
// net rate forward minus reverse; the reverse reactions have no column.
void netfluxes(std::ostream& out, const double* rates)
{
    for (int i = 0; i < nflx; i++) {
        if (revlist[i] == 0)
            out << rates[i] << ";";
        else if (revlist[i] == 1)
            out << rates[i] - rates[i + 1] << ";";
    }
    out << "\n" << std::flush;
}

// The flux line of the printed state yy, after its time field: the rates of
// that state. (What flx holds after a solver call is the rates of its last
// evaluation, which can lie up to a solver step, 0.2 s, past the printed time
// and at a corrector iterate.) Only a flux file that is being saved needs
// them; working them out changes nothing that the run reads.
void flux_line(Ldistr& h)
{
    if (!saving()) return;
    static double rates[nflx];
    h.ratesat(yy, rates);
    netfluxes(out(flux), rates);
}

// The row of foc for sampling time it of the current state, built with four
// significant digits.
std::string concentration_row(Ldistr& h, int it)
{
    std::ostringstream row;
    row.precision(4);
    if (it == 0)
        row << "Conc(t-e)\tGlc\t                Lac\t\t        Gly\n0";
    else
        row << "\n" << h.texp[it];
    h.showout(row, it);
    return row.str();
}

}  // namespace

void Ldistr::timecourseinterval(int exper, int it, double length)
{
    if (it == 1) {
        // The experiment begins: its files, and the report row of the initial
        // state.
        setiso(yy);
        drop_files();
        if (timecourse_files) begin_files(exper);
        std::ostream& kin = out(concentration);
        std::ostream& kinf = out(flux);
        std::ostream& labels = out(mass_isotopomer);

        kin << "t;";
        for (int i = 0; i < numx; i++) kin << Parray::namex[i] << ";";
        kin << "\n";
        kinf << "t;";
        for (int i = 0; i < nflx; i++)
            if (revlist[i] != -1) kinf << Parray::namef[i] << ";";
        kinf << "\n";
        labels << "t;";
        writemitimecourse(labels, 1);

        kin << "0;";
        concentrations(kin);
        kinf << "0 ;";
        flux_line(*this);
        labels << "0;";
        writemitimecourse(labels, 2);

        foc = concentration_row(*this, 0);
    }

    // Steps of one second from the previous sampling time, the last one shorter
    // when the interval does not end on a whole second.
    const double start = texp[it - 1];
    const double whole = length > 0 ? std::floor(length) : 0;
    const double rest = length > 0 ? length - whole : 0;
    const int steps = static_cast<int>(whole) + (rest >= shortest_step ? 1 : 0);
    for (int j = 1; j <= steps; j++) {
        const bool last = j > whole;
        callended(intervalsolver(last ? rest : 1.0), start + (j - 1));
        // The solver's right-hand side left the views on its scratch copy.
        setiso(yy);

        const double t = last ? texp[it] : start + j;
        out(concentration) << t << ";";
        concentrations(out(concentration));
        out(flux) << t << ";";
        flux_line(*this);
        out(mass_isotopomer) << t << ";";
        writemitimecourse(out(mass_isotopomer), 2);

        std::cout << j << std::endl;
    }

    // The report texts of the state at sampling time it.
    setiso(yy);
    foc += concentration_row(*this, it);
    std::ostringstream listing;
    listing.precision(4);
    listing << "\n";
    writemi2(listing, it);
    fol = listing.str();

    if (it == ntime - 1 && timecourse_files) {
        if (saving())
            finish(exper);
        else
            timecourses_lost++;  // said when its files were begun
    }
}

void say_where_the_results_are(int evaluations)
{
    const int runs = evaluations * experiments;
    if (evaluations == 0)
        std::cout << "No time course was run: nothing is saved in output/kin" << std::endl;
    else if (timecourses_saved == runs && timecourses_lost == 0)
        std::cout << "Results saved in: output/kin" << std::endl;
    else
        std::cout << "Results not all saved in output/kin: the time courses of " << runs - timecourses_saved
                  << " of the " << runs << " experiment runs were not written" << std::endl;
}
