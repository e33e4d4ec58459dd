// The state vector integrated by the solver and the solver's work arrays.
#pragma once

const int N$ = 2015;  // 79 concentrations followed by 1936 isotopomer amounts

extern int Nn;              // state size laid out by Ldistr::getN, checked against N$
extern double yy[N$];       // the integrated state
extern double pdydt[N$];    // derivatives of a run's initial state
extern double rwork[500000];
extern int lrw;
extern int iwork[2500];
