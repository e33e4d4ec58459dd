// Processor time of the program's work. An evaluation may run experiments in
// processes of its own; their processor time counts as the evaluation's.
#pragma once

// Microseconds of processor time used by this process and by every process it
// has started and waited for.
long processor_microseconds();
