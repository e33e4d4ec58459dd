// Menu tasks 2 to 5: the fitting and the analyses of the current set, which
// the menu has reloaded from sdata0/<file0> before each of them.
#include "tasks.h"

#include "analis.h"
#include "console.h"
#include "parray.h"
#include "runstate.h"
#include "timecourse.h"

#include <iostream>

void annealing_task()
{
    double hours = 0;
    for (;;) {
        std::cout << "Desired lenght of the fitting procedure (hours)? " << std::flush;
        if (!read_real_number(hours)) {
            std::cout << "The length of the fitting must be a number of hours" << std::endl;
            continue;
        }
        // A fitting cannot last a negative time: its temperature would start
        // above the initial one and grow. 0 (also typed as -0) runs no trial.
        if (hours >= 0) break;
        std::cout << "The length of the fitting must be 0 hours or more" << std::endl;
    }
    Analis analis;
    analis.annealing(0.04, 1.0, 0.0, 10, 3600 * hours, 1);
}

void identifiability_task()
{
    Analis analis;
    analis.identifiability(1.1);
}

void parameter_variation_task()
{
    Problem.parameterinterval(ifn, 1);
    std::cout << std::endl;
    if (parameter_values_saved && parameter_statistics_saved)
        std::cout << "Results saved in output/statpar0.txt and output/par0.txt" << std::endl;
    else if (parameter_statistics_saved)
        std::cout << "Results saved in output/statpar0.txt only: output/par0.txt was not written" << std::endl;
    else if (parameter_values_saved)
        std::cout << "Results saved in output/par0.txt only: output/statpar0.txt was not written" << std::endl;
    else
        std::cout << "Results not saved: neither output/statpar0.txt nor output/par0.txt was written" << std::endl;
}

void identimecourse_task()
{
    // The runs are numbered 1, 2, ... in numb, which thus ends as their number.
    numb = 0;
    timecourses_saved = timecourses_lost = 0;
    identimecourse(0);
    std::cout << std::endl;
    say_where_the_results_are(numb);
}
