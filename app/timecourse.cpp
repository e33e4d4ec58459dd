// One sampling interval run with full output: the interval integrated in steps
// of one second, the time courses of the concentrations, net fluxes and
// mass-isotopomer fractions written after every step, and the report texts foc
// and fol brought up to the state at the sampling time.
//
// The three files of an experiment are created when its first interval begins
// and closed when its last one ends, so they hold the whole experiment: the
// header, the line of time 0 for the initial state and one line per step, the
// time field counting seconds since the start of the experiment.
#include "driver.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "reports.h"
#include "runstate.h"
#include "state.h"
#include "timecourse.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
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

struct Files {
    std::ofstream kin;    // concentrations
    std::ofstream kinf;   // net fluxes, one column per reaction or reversible pair
    std::ofstream label;  // mass-isotopomer fractions of the eight measured series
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

// Closes the three files of an experiment and counts it as saved when each
// was created and everything written reached it. A file that was created but
// not written in full is said here (one not created was said by create).
void finish(int exper)
{
    bool whole = true;
    const std::pair<std::ofstream*, const char*> all[] = {
        {&files.kin, "kin"}, {&files.kinf, "kinf"}, {&files.label, "label"}};
    for (const auto& [f, kind] : all) {
        const bool created = f->is_open();
        f->close();
        if (created && f->fail())
            std::cout << "Time-course file " << filename(kind, exper)
                      << " could not be written in full: its time course is incomplete" << std::endl;
        whole = whole && !f->fail();
    }
    (whole ? timecourses_saved : timecourses_lost)++;
}

// Creates (truncates) one time-course file; a file that cannot be created is
// said once, and the run goes on without it.
void create(std::ofstream& f, const std::string& path)
{
    f.close();
    f.clear();
    errno = 0;
    f.open(path, std::ios::out | std::ios::trunc);
    if (f) return;
    const int why = errno;
    std::cout << "Time-course file " << path << " cannot be created";
    if (why != 0) std::cout << " (" << std::strerror(why) << ")";
    std::cout << ": its time course is not saved" << std::endl;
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
        if (timecourse_files) {
            create(files.kin, filename("kin", exper));
            create(files.kinf, filename("kinf", exper));
            create(files.label, filename("label", exper));
        }

        files.kin << "t;";
        for (int i = 0; i < numx; i++) files.kin << Parray::namex[i] << ";";
        files.kin << "\n";
        files.kinf << "t;";
        for (int i = 0; i < nflx; i++)
            if (revlist[i] != -1) files.kinf << Parray::namef[i] << ";";
        files.kinf << "\n";
        files.label << "t;";
        writemitimecourse(files.label, 1);

        files.kin << "0;";
        concentrations(files.kin);
        files.kinf << "0 ;";
        netfluxes(files.kinf);
        files.label << "0;";
        writemitimecourse(files.label, 2);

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
        files.kin << t << ";";
        concentrations(files.kin);
        files.kinf << t << ";";
        netfluxes(files.kinf);
        files.label << t << ";";
        writemitimecourse(files.label, 2);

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
