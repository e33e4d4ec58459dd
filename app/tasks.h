// Menu tasks 2 to 5: fitting and analyses.
#pragma once

void annealing_task();           // task 2
void identifiability_task();     // task 3
void parameter_variation_task(); // task 4
void identimecourse_task();      // task 5
