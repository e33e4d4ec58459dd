// One sampling interval run with full output: the interval integrated in steps
// of one second, the time courses of the concentrations, net fluxes and
// mass-isotopomer fractions written after every step, and the report texts foc
// and fol brought up to the state at the sampling time.
//
// The three files of an experiment are begun when its first interval begins
// and put in place when its last one ends, so they hold the whole experiment:
// the header, the line of time 0 for the initial state and one line per step,
// the time field counting seconds since the start of the experiment.
#include "driver.h"
#include "outputfile.h"
#include "fluxes.h"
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
#include <utility>
#include <vector>

int timecourses_saved = 0;
int timecourses_lost = 0;
bool timecourse_files = true;

namespace {

// A remainder of an interval shorter than this is rounding noise of the
// sampling times (minutes times 60), not a step to integrate: the solver cannot
// start over a span that short.
const double shortest_step = 1e-6;

// The three files of the running experiment, which belong together: each is
// written under a temporary name, and when the experiment ends all three are
// put in place or none is. A time course on the disk is thus always the three
// files of one whole run: when one of them cannot be created or written in
// full (or a run is stopped), the three files of an earlier run stay.
struct TimeCourseFile {
    const char* kind;                    // the name's beginning: kin, kinf or label
    std::unique_ptr<OutputFile> file{};  // none: not begun
    std::ostream nowhere{nullptr};       // takes the lines of a file not begun

    std::ostream& out() { return file && file->is_open() ? file->out() : nowhere; }
};
struct Files {
    TimeCourseFile all[3] = {{"kin"}, {"kinf"}, {"label"}};
    TimeCourseFile& kin = all[0];    // concentrations
    TimeCourseFile& kinf = all[1];   // net fluxes, one column per reaction or reversible pair
    TimeCourseFile& label = all[2];  // mass-isotopomer fractions of the eight measured series

    TimeCourseFile* begin() { return all; }
    TimeCourseFile* end() { return all + 3; }
} files;

// Whether the three files of the running experiment are being written.
bool saving = false;

// The experiments of an evaluation, by number 1, 2, 3.
const char* const label[] = {"A1", "A2", "B"};
const int experiments = sizeof label / sizeof label[0];

std::string experiment_name(int exper)
{
    return exper >= 1 && exper <= experiments ? label[exper - 1] : std::to_string(exper);
}

std::string filename(const char* kind, int exper)
{
    char name[50];
    std::snprintf(name, sizeof name, "output/kin/%s%s_%i.csv", kind, experiment_name(exper).c_str(), numb);
    return name;
}

void say_file(const std::string& path, const char* what, const std::string& why)
{
    std::cout << "Time-course file " << path << " " << what << " (" << why << "): its time course is not saved"
              << std::endl;
}

// Drops the files begun for an experiment whose time course is not saved, and
// says so for the experiment: its other files are not saved either.
void not_saved(int exper)
{
    for (TimeCourseFile& f : files) f.file.reset();
    std::cout << "The time course of experiment " << experiment_name(exper)
              << " is not saved: none of its three files (" << filename("kin", exper) << ", "
              << filename("kinf", exper) << ", " << filename("label", exper)
              << ") is written, and those of an earlier run stay as they were" << std::endl;
}

// Begins the three files of an experiment. When one cannot be created, each
// that cannot is said and none is written: the run goes on without them.
// False then.
bool begin_files(int exper)
{
    bool all = true;
    for (TimeCourseFile& f : files) {
        const std::string path = filename(f.kind, exper);
        f.file = std::make_unique<OutputFile>(path);
        if (f.file->is_open()) continue;
        say_file(path, "cannot be created", f.file->why());
        all = false;
    }
    if (!all) not_saved(exper);
    return all;
}

// Ends the files of an experiment: all three are written out and every
// target is checked before the first is put in place, so that they are
// placed together or, when any of that fails, none is. The experiment counts
// as saved when all three were placed.
void finish(int exper)
{
    bool whole = true;
    for (TimeCourseFile& f : files)
        if (!f.file->finish()) {
            say_file(filename(f.kind, exper), "could not be written in full", f.file->why());
            whole = false;
        }
    if (whole)
        for (TimeCourseFile& f : files) {
            if (f.file->target_is_replaceable()) continue;
            say_file(filename(f.kind, exper), "can no longer be replaced", f.file->why());
            whole = false;
        }
    if (!whole) {
        not_saved(exper);
        timecourses_lost++;
        return;
    }

    // Only a change in output/kin between the check and the renames can stop
    // a file here; those placed before it are then the new ones.
    std::vector<std::string> placed;
    for (TimeCourseFile& f : files) {
        const std::string path = filename(f.kind, exper);
        if (f.file->put_in_place()) {
            placed.push_back(path);
            continue;
        }
        say_file(path, "could not be put in place", f.file->why());
        if (placed.empty()) {
            not_saved(exper);
        } else {
            std::cout << "The time course of experiment " << experiment_name(exper)
                      << " is saved only in part: of its three files only " << placed[0];
            for (std::size_t k = 1; k < placed.size(); k++) std::cout << " and " << placed[k];
            std::cout << (placed.size() == 1 ? " is" : " are") << " of this run" << std::endl;
            for (TimeCourseFile& g : files) g.file.reset();
        }
        timecourses_lost++;
        return;
    }
    for (TimeCourseFile& f : files) f.file.reset();
    timecourses_saved++;
}

void concentrations(std::ostream& out)
{
    for (int i = 0; i < numx; i++) out << yy[i] << ";";
    out << "\n" << std::flush;
}

// One column per irreversible reaction and per reversible pair, the pair as its
// net rate forward minus reverse; the reverse reactions have no column.
void netfluxes(std::ostream& out)
{
    for (int i = 0; i < nflx; i++) {
        if (revlist[i] == 0)
            out << flx[i] << ";";
        else if (revlist[i] == 1)
            out << flx[i] - flx[i + 1] << ";";
    }
    out << "\n" << std::flush;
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

void Ldistr::timecourseinterval(int exper, int it, double length, int& failed)
{
    if (it == 1) {
        // The experiment begins: its files, and the report row of the initial
        // state (yy and the rates of the driver's evaluation before the loop).
        setiso(yy);
        for (TimeCourseFile& f : files) f.file.reset();
        saving = timecourse_files && begin_files(exper);
        std::ostream& kin = files.kin.out();
        std::ostream& kinf = files.kinf.out();
        std::ostream& labels = files.label.out();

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
        netfluxes(kinf);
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
        solver_call_ended(intervalsolver(last ? rest : 1.0), start + (j - 1), failed);
        // The solver's right-hand side left the views on its scratch copy.
        setiso(yy);

        const double t = last ? texp[it] : start + j;
        files.kin.out() << t << ";";
        concentrations(files.kin.out());
        files.kinf.out() << t << ";";
        netfluxes(files.kinf.out());
        files.label.out() << t << ";";
        writemitimecourse(files.label.out(), 2);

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
        if (saving)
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
