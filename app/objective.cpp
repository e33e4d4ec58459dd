// The objective: the current parameter set simulated in the three experiments
// and scored against their data.
#include "objective.h"

#include "concentrations.h"
#include "driver.h"
#include "experiment_process.h"
#include "experiment_record.h"
#include "ldistr.h"
#include "ordering_cache.h"
#include "processor_clock.h"
#include "reports.h"
#include "runstate.h"
#include "timecourse.h"

#include <cstddef>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

namespace {

struct Experiment {
    const char* path;
    const char* label;
    int flag;  // conditionflag while it runs
};
const Experiment experiments[3] = {{"edata/ea1", "A1", 0}, {"edata/ea2", "A2", 0}, {"edata/eb", "B", 1}};

const double failed = 9999999.0;

// The largest of the concentrations xx; a NaN never counts.
double largest_concentration()
{
    double largest = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < numx; i++)
        if (xx[i] > largest) largest = xx[i];
    return largest;
}

void say_not_sampled(const Experiment& e)
{
    std::cout << "Experiment " << e.label << " has no sampling time after 0: it is not scored" << std::endl;
}

}  // namespace

long experiments_run_here = 0;
std::size_t peak_record_bytes = 0;
ExperimentOutcome experiment_outcomes[3];

const char* experiment_label(int number) { return experiments[number - 1].label; }

// An experiment whose data file cannot be read counts as failed, as a failed
// solver run does; its reader has said what is wrong. With full output the
// experiment's label follows, then the report texts of its run (none when it
// did not run, nor when it has no sampling interval: the texts held would be
// another experiment's). The texts of the last experiment are printed without
// a line break between them.
double experiment(int number)
{
    const Experiment& e = experiments[number - 1];
    ExperimentOutcome& outcome = experiment_outcomes[number - 1];
    conditionflag = e.flag;
    outcome = {};
    outcome.read = horse.readExp(e.path);
    double criterion = failed;
    if (outcome.read) {
        outcome.sampled = horse.ntime > 1;
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
        const int saved = timecourses_saved;
        criterion = horse.integrbs(number);
        outcome.solver = horse.failure;
        outcome.largest_final_concentration = largest_concentration();
        outcome.timecourse_written = timecourses_saved > saved;
    }
    if (fulloutput == 1) {
        std::cout << e.label << std::endl;
        if (outcome.read && !outcome.sampled) {
            say_not_sampled(e);
        } else if (outcome.read) {
            std::cout << foc;
            if (number != 3) std::cout << std::endl;
            std::cout << fol << std::endl;
        }
    }
    return criterion;
}

void say_unscored_experiments(bool full_output)
{
    for (int n = 0; n < 3; n++) {
        const Experiment& e = experiments[n];
        const ExperimentOutcome& o = experiment_outcomes[n];
        if (!o.read) {
            std::cout << "The data file " << e.path << " of experiment " << e.label
                      << " could not be read: its criterion is the penalty " << static_cast<long>(failed)
                      << std::endl;
        } else if (o.solver.failed) {
            std::cout << "The solver failed in experiment " << e.label << " at " << o.solver.stopped_at
                      << " s of model time: its criterion is the penalty " << static_cast<long>(failed);
            if (o.timecourse_written) std::cout << ", and its time course holds values past the failure";
            std::cout << std::endl;
        } else if (!o.sampled && !full_output) {
            say_not_sampled(e);
        }
    }
}

double solve()
{
    conditionflag = 0;
    ts = processor_microseconds();

    // Experiments A2 and B run in processes of their own while A1 runs here;
    // then they are run here from their records, in order. Only the solver
    // itself is worth spreading: a stand-in solver keeps everything here.
    std::unique_ptr<ExperimentProcess> process[3];
    if (experiments_in_processes && intervalsolver == solver_interval) {
        ordering_cache_prepare();
        const std::size_t bound = evaluation_record_bound() / 2;
        for (int number = 2; number <= 3; number++)
            process[number - 1] = std::make_unique<ExperimentProcess>(experiment, number, bound);
    }

    // An experiment whose process could not be started, or ended without a
    // whole record, is run here as if there had been no process.
    double criterion[3];
    std::size_t recorded = 0;
    for (int number = 1; number <= 3; number++) {
        ExperimentProcess* p = process[number - 1].get();
        std::string why;
        if (p != nullptr && p->started() && p->collect(why)) {
            recorded += p->bytes();
            criterion[number - 1] = p->replay(experiment);
        } else {
            if (p != nullptr) experiments_run_here++;
            criterion[number - 1] = experiment(number);
        }
    }
    if (recorded > peak_record_bytes) peak_record_bytes = recorded;

    tf = (processor_microseconds() - ts) / 1000000;
    if (tf == 0) tf = 1;
    return (criterion[0] + criterion[1]) + criterion[2];
}
