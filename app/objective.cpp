// The objective: the current parameter set simulated in the three experiments
// and scored against their data.
#include "objective.h"

#include "concentrations.h"
#include "ldistr.h"
#include "reports.h"
#include "runstate.h"

#include <ctime>
#include <iostream>

namespace {

// Processor time of the process in microseconds.
long processor_microseconds() { return static_cast<long>(static_cast<double>(std::clock()) * 1e6 / CLOCKS_PER_SEC); }

// One experiment: its data file, then the run from the initial concentrations.
// An experiment whose data file cannot be read counts as failed, as a failed
// solver run does; its reader has said what is wrong. With full output the
// experiment's label follows, then the report texts of its run (none when it
// did not run: the texts held would be another experiment's). The texts of the
// last experiment are printed without a line break between them.
double experiment(const char* path, int exper, const char* label, bool last)
{
    const bool read = horse.readExp(path);
    double criterion = 9999999.0;
    if (read) {
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
        criterion = horse.integrbs(exper);
    }
    if (fulloutput == 1) {
        std::cout << label << std::endl;
        if (read) {
            std::cout << foc;
            if (!last) std::cout << std::endl;
            std::cout << fol << std::endl;
        }
    }
    return criterion;
}

}  // namespace

double solve()
{
    conditionflag = 0;
    ts = processor_microseconds();

    double sum = experiment("edata/ea1", 1, "A1", false);
    sum += experiment("edata/ea2", 2, "A2", false);
    conditionflag = 1;
    sum += experiment("edata/eb", 3, "B", true);

    tf = (processor_microseconds() - ts) / 1000000;
    if (tf == 0) tf = 1;
    return sum;
}
