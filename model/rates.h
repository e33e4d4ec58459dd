// Reaction rates of the right-hand side: every entry of flx from the working
// concentrations xx and the parameters of Problem.
#pragma once

// Glucose and fructose uptake and phosphorylation, glucose-6-phosphatase,
// glycolysis and gluconeogenesis to lactate, the lactate and pyruvate carrier,
// glycogen, the pentose phosphate pathway (with the three mechanism models) and
// the glycerol-3-phosphate dehydrogenases.
void carbohydrate_rates();

// Citric-acid cycle, carriers and shuttles, respiratory chain, ATP use,
// nucleotide kinases, phosphate, lipids and transamination.
void cycle_rates();

// Intermediate terms of pyruvate kinase and glycogen phosphorylase of the last evaluation.
extern double pk_fp, pk_fdp, pk_alfafp, pk_alfafdp, pk_ppep, pk_kdpep, pk_vp, pk_vdp;
extern double gp_vmaxdp, gp_vmaxp, gp_vdp, gp_vp;
