/*
 * Gives the shared run variables their start-up values.
 */
#include "runstate.h"

int fulloutput = 0;
int conditionflag = 0;
int numb = 0;
int file0 = 1;
int ifn = 0;
double xi0 = 0;
// Starts nonzero, as solve leaves it.
long tf = 1;
long ts = 0;
int itmp = 0;
double tmp = 0;
