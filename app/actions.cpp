// The front end's evaluation actions: the start-up evaluation, task 0 (another
// parameter-set file) and task 1 (a time course with full output).
#include "objective.h"

#include "concentrations.h"
#include "console.h"
#include "parray.h"
#include "runstate.h"
#include "ties.h"
#include "timecourse.h"

#include <iostream>

namespace {

// Loads sdata0/<file0>; while the chosen file cannot be loaded, asks for
// another one.
void load_chosen_file(bool startup)
{
    for (;;) {
        if (startup) std::cout << "Running simulation..." << std::endl;
        if (load_parameter_file(file0)) return;
        probe_parameter_files();
        file_prompt(startup);
    }
}

// The loaded concentrations become the initial ones of every experiment; the
// ties are applied, the set is evaluated and saved as sdata0/0.
void evaluate_and_save()
{
    for (int i = 0; i < numx; i++) xinit1[i] = xx[i];
    parameter_ratio();
    xi0 = solve();
    say_unscored_experiments(false);
    int saved = 0;
    Problem.write(tf, saved, xi0, 0, false);
}

}  // namespace

void startup_evaluation()
{
    load_chosen_file(true);
    fulloutput = 0;
    evaluate_and_save();
}

void change_parameter_file()
{
    file_prompt(false);
    load_chosen_file(false);
    evaluate_and_save();
}

void timecourse_task()
{
    timecourses_saved = timecourses_lost = 0;
    numb = 0;
    fulloutput = 1;
    xi0 = solve();
    std::cout << xi0 << std::endl;
    fulloutput = 0;
    say_unscored_experiments(true);
    say_where_the_results_are(1);
}
