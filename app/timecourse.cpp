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

int timecourses_saved = 0;
int timecourses_lost = 0;
bool timecourse_files = true;

namespace {

// A remainder of an interval shorter than this is rounding noise of the
// sampling times (minutes times 60), not a step to integrate: the solver cannot
// start over a span that short.
const double shortest_step = 1e-6;

// The three files of the running experiment. Each is written under a
// temporary name and put in place when the experiment ends, so a time-course
// file is always a whole experiment: one that was not written in full (or a
// run that was stopped) leaves no file and the one of an earlier run stays.
struct TimeCourseFile {
    std::unique_ptr<OutputFile> file;  // none: not created
    std::ostream nowhere{nullptr};    // takes the lines of a file not created

    std::ostream& out() { return file && file->is_open() ? file->out() : nowhere; }
};
struct Files {
    TimeCourseFile kin;    // concentrations
    TimeCourseFile kinf;   // net fluxes, one column per reaction or reversible pair
    TimeCourseFile label;  // mass-isotopomer fractions of the eight measured series
} files;

// The experiments of an evaluation, by number 1, 2, 3.
const char* const label[] = {"A1", "A2", "B"};
const int experiments = sizeof label / sizeof label[0];

std::string filename(const char* kind, int exper)
{
    const std::string experiment = exper >= 1 && exper <= experiments ? label[exper - 1] : std::to_string(exper);
    char name[50];
    std::snprintf(name, sizeof name, "output/kin/%s%s_%i.csv", kind, experiment.c_str(), numb);
    return name;
}

// Puts the three files of an experiment in place and counts it as saved when
// each was created and everything written reached it. A file that was created
// but not written in full is said here (one not created was said by create).
void finish(int exper)
{
    bool whole = true;
    const std::pair<TimeCourseFile*, const char*> all[] = {
        {&files.kin, "kin"}, {&files.kinf, "kinf"}, {&files.label, "label"}};
    for (const auto& [f, kind] : all) {
        const bool created = f->file && f->file->is_open();
        const bool placed = created && f->file->put_in_place();
        if (created && !placed)
            std::cout << "Time-course file " << filename(kind, exper) << " could not be written in full ("
                      << f->file->why() << "): its time course is not saved" << std::endl;
        f->file.reset();
        whole = whole && placed;
    }
    (whole ? timecourses_saved : timecourses_lost)++;
}

// Begins one time-course file (and drops what was begun for an experiment
// that did not end); a file that cannot be created is said once, and the run
// goes on without it.
void create(TimeCourseFile& f, const std::string& path)
{
    f.file = std::make_unique<OutputFile>(path);
    if (f.file->is_open()) return;
    std::cout << "Time-course file " << path << " cannot be created (" << f.file->why()
              << "): its time course is not saved" << std::endl;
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
        for (TimeCourseFile* f : {&files.kin, &files.kinf, &files.label}) f->file.reset();
        if (timecourse_files) {
            create(files.kin, filename("kin", exper));
            create(files.kinf, filename("kinf", exper));
            create(files.label, filename("label", exper));
        }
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
        failed = intervalsolver(last ? rest : 1.0);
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

    if (it == ntime - 1) finish(exper);
}

void say_where_the_results_are(int evaluations)
{
    const int runs = evaluations * experiments;
    if (timecourses_saved == runs && timecourses_lost == 0)
        std::cout << "Results saved in: output/kin" << std::endl;
    else
        std::cout << "Results not all saved in output/kin: the time courses of " << runs - timecourses_saved
                  << " of the " << runs << " experiment runs were not written" << std::endl;
}
