// Reaction network tables: substrates and products of every reaction, the
// forward/reverse pairs and the compartment of every concentration.
#pragma once

#include "metabolites.h"
#include "reactions.h"

extern int sub[nflx][10];   // substrate metabolite indices, empty slots -1
extern int prod[nflx][10];  // product metabolite indices, empty slots -1
extern int revlist[nflx];   // 1 forward of a pair, -1 its reverse (the next row), 0 otherwise
extern int comp[numx];      // compartment code of each concentration
extern int firsttime;       // 0 while the tables are built; 1 after the first evaluation

// Mirrors row r into row r + 1 (substrates and products exchanged) and marks the pair.
void revreac(int r);

// Net stoichiometry: for reactions start..137, subtracts flux[a] from the
// derivatives of its substrates and adds it to those of its products.
void buildydx(double* dydt, double* flux, int start);
