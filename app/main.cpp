// Nerivo: the console front end. Checks the state size, lets the modeller
// choose and evaluate a parameter set, then serves the task menu.
#include "analis.h"
#include "console.h"
#include "experiment_process.h"
#include "objective.h"
#include "runstate.h"
#include "state.h"
#include "tasks.h"
#include "ties.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include <unistd.h>

int main()
try {
    // A write past the file-size limit fails, and is reported as a file not
    // written in full, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    take_default_child_signal();
    std::cout << "Welcome to Nerivo" << std::endl << std::endl;
    if (!state_size_matches(Nn, std::cout)) return 0;
    std::cout.precision(6);

    prepare_directories();
    probe_parameter_files();
    file_prompt(true);
    startup_evaluation();
    std::srand(random_seed(std::time(nullptr), getpid()));

    int task = 0;
    for (;;) {
        probe_parameter_files();
        std::cout << std::endl
                  << "Select task:" << std::endl
                  << " 0 for changing parameter file" << std::endl
                  << " 1 for running a timecourse simulation" << std::endl
                  << " 2 for parameter fitting" << std::endl
                  << " 3 for identifiability Analysis" << std::endl
                  << " 4 for parameter variation analysis" << std::endl
                  << " 5 for automatically running timecourses using parameters set obtained from the "
                     "identfiability analysis"
                  << std::endl
                  << " 6 for exiting Nerivo " << std::endl
                  << "Enter task: " << std::flush;
        if (!read_whole_number(task)) {
            std::cout << "Invalid task" << std::endl;
            continue;
        }
        // Tasks 1 to 5 work on the current set as stored in its file, with its
        // ties applied as at start-up (a set the program wrote holds them).
        if (task >= 1 && task <= 5) {
            if (!load_parameter_file(file0)) {
                std::cout << "Task " << task << " is not run: the current parameter-set file sdata0/" << file0
                          << " cannot be loaded" << std::endl;
                continue;
            }
            parameter_ratio();
        }
        switch (task) {
        case 0: change_parameter_file(); break;
        case 1: timecourse_task(); break;
        case 2: annealing_task(); break;
        case 3: identifiability_task(); break;
        case 4: parameter_variation_task(); break;
        case 5: identimecourse_task(); break;
        case 6: return 0;
        default: std::cout << "Invalid task" << std::endl; break;
        }
    }
} catch (...) {
    // Whatever was not handled where it occurred ends the program here, with
    // a non-zero status and no set written.
    return report_unhandled_fault();
}
