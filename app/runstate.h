// Run switches and results shared by the front end, the objective and the analyses.
#pragma once

extern int fulloutput;     // 1: write time courses and build the report texts
extern int conditionflag;  // 1 while the third experiment runs (glutamate and hexose-pool terms left out)
extern int numb;           // number in the time-course file names
extern int file0;          // current parameter-set file sdata0/<file0>
extern int ifn;            // parameter-set files found by the probe, or the number last saved
extern double xi0;         // objective of the latest evaluation
extern long tf;            // whole processor seconds of the latest evaluation, at least 1
extern long ts;            // processor clock at the start of the latest evaluation, microseconds
extern int itmp;           // receive the optional trailing values of a parameter-set file
extern double tmp;
