// relax: integrates the unlabelled model from a parameter set's initial
// concentrations and shows how far they are from a steady state.
//
//   relax [-C DIR] [-s N] [-e EXPFILE | -g GLUCOSE -f FRUCTOSE] [-t SECONDS]
//         [-c CHUNK] [--free] [-n TOP] [-w]
//
// The run is set up as the experiment driver sets up an experiment
// (Problem.init, horse.ssc, horse.setstm, one right-hand-side evaluation) but
// with every species unlabelled, and is advanced by solver calls of CHUNK
// seconds (default 60) up to SECONDS (default 1800). The outside medium comes
// from the data file EXPFILE (default edata/ea1 when it exists) or from -g/-f
// with the example's scale factors. Unless --free is given, the medium is held
// at its time-0 state between the calls (outside glucose and fructose as given,
// glycogen and outside lactate, pyruvate and glutamate 0), so the cells relax
// to the steady state of an experiment's start. Every call prints the time and
// the concentrations that moved most; at the end the TOP (default 15)
// intracellular concentrations that drifted most are listed with their rates
// of change. With -w the relaxed intracellular concentrations are written back
// as the set's initial concentrations (sdata0/N; the outside entries keep their
// values).
#include "example.h"
#include "names.h"

#include "concentrations.h"
#include "fluxes.h"
#include "ldistr.h"
#include "network.h"
#include "parray.h"
#include "scales.h"
#include "state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

const int outside[] = {negluc, nefru, nglyglc, nelac, nepyr, neglut};

// Resets the medium (and glycogen) to the unlabelled time-0 state.
void clamp_medium(double glucose, double fructose)
{
    for (int m : outside) yy[m] = 0;
    yy[negluc] = glucose;
    yy[nefru] = fructose;
    auto clear = [](auto& s) {
        for (int i = 0; i < s.niso; i++) s.iso[i] = 0;
    };
    clear(horse.egluc);
    clear(horse.efru);
    clear(horse.glyglc);
    clear(horse.elac);
    clear(horse.epyr);
    clear(horse.eglut);
    horse.egluc.iso[0] = glucose;
    horse.efru.iso[0] = fructose;
}

bool intracellular(int m) { return comp[m] != 3; }

double relative(double now, double before) { return (now - before) / std::max(std::fabs(before), 1e-6); }

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = ".", expfile;
    int set = 1, top = 15;
    double seconds = 1800, chunk = 60, glucose = -1, fructose = 0;
    bool clamp = true, write = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "relax: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-C") dir = next();
        else if (a == "-s") set = std::atoi(next().c_str());
        else if (a == "-e") expfile = next();
        else if (a == "-g") glucose = std::atof(next().c_str());
        else if (a == "-f") fructose = std::atof(next().c_str());
        else if (a == "-t") seconds = std::atof(next().c_str());
        else if (a == "-c") chunk = std::atof(next().c_str());
        else if (a == "-n") top = std::atoi(next().c_str());
        else if (a == "--free") clamp = false;
        else if (a == "-w") write = true;
        else {
            std::cerr << "usage: relax [-C DIR] [-s N] [-e EXPFILE | -g GLUCOSE -f FRUCTOSE] [-t SECONDS] "
                         "[-c CHUNK] [--free] [-n TOP] [-w]\n";
            return 2;
        }
    }
    if (!(chunk > 0) || !(seconds > 0)) {
        std::cerr << "relax: the times must be positive\n";
        return 2;
    }
    if (!enter_directory(dir) || !load_set(set)) return 1;

    if (glucose < 0 && expfile.empty() && std::ifstream("edata/ea1")) expfile = "edata/ea1";
    if (!expfile.empty() && glucose < 0) {
        if (!horse.readExp(expfile)) return 1;
        glucose = horse.ecgl[0][0];
        fructose = horse.ecfru[0][0];
    } else {
        if (glucose < 0) glucose = 10;
        dt = example_dt;
        Vi = example_Vi;
        Vm = example_Vm;
        cellmil = example_cellmil;
        horse.ecgl[0][0] = glucose;
        horse.ecfru[0][0] = fructose;
    }
    // Unlabelled sugars.
    for (int k = 0; k < 7; k++) {
        horse.emgl[0][k][0] = k == 0 ? 1 : 0;
        horse.emfru[0][k][0] = k == 0 ? 1 : 0;
    }
    std::printf("set sdata0/%d, glucose %g, fructose %g, dt %g, Vi %g, Vm %g, cellmil %g, medium %s\n", set,
                glucose, fructose, dt, Vi, Vm, cellmil, clamp ? "held" : "free");

    for (int i = 0; i < N$; i++) yy[i] = 0;
    for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
    Problem.init();
    horse.ssc(yy);
    horse.setstm();
    horse.distrkinetic(yy, pdydt);

    double start[numx];
    for (int i = 0; i < numx; i++) start[i] = yy[i];
    int failures = 0;
    double t = 0;
    while (t < seconds - 1e-9) {
        const double step = std::min(chunk, seconds - t);
        double before[numx];
        for (int i = 0; i < numx; i++) before[i] = yy[i];
        const int failed = horse.solverdlsodes(step).result;
        horse.setiso(yy);
        failures += failed;
        t += step;
        if (clamp) clamp_medium(glucose, fructose);
        std::vector<int> order;
        for (int i = 0; i < numx; i++)
            if (intracellular(i)) order.push_back(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return std::fabs(relative(yy[a], before[a])) > std::fabs(relative(yy[b], before[b]));
        });
        std::printf("t=%6g s%s  moved most:", t, failed ? " SOLVER FAILED" : "");
        for (int k = 0; k < 4 && k < static_cast<int>(order.size()); k++)
            std::printf(" %s %+.2e", Parray::namex[order[k]].c_str(), relative(yy[order[k]], before[order[k]]));
        std::printf("\n");
    }

    // Rates of change at the end.
    static double deriv[N$];
    horse.distrkinetic(yy, deriv);
    horse.setiso(yy);
    std::vector<int> order;
    for (int i = 0; i < numx; i++)
        if (intracellular(i)) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::fabs(relative(yy[a], start[a])) > std::fabs(relative(yy[b], start[b]));
    });
    std::printf("\n%-10s %12s %12s %10s %14s\n", "metabolite", "initial", "final", "change", "rate (1/s)");
    for (int k = 0; k < top && k < static_cast<int>(order.size()); k++) {
        const int m = order[k];
        std::printf("%-10s %12.5g %12.5g %+9.2f%% %14.3e\n", Parray::namex[m].c_str(), start[m], yy[m],
                    100 * relative(yy[m], start[m]), deriv[m] / std::max(std::fabs(yy[m]), 1e-6));
    }
    double largest = 0;
    int where = 0;
    bool negative = false;
    for (int i = 0; i < numx; i++) {
        if (yy[i] > largest) {
            largest = yy[i];
            where = i;
        }
        if (yy[i] < -1e-9) {
            negative = true;
            std::printf("negative: %s = %g\n", Parray::namex[i].c_str(), yy[i]);
        }
    }
    std::printf("largest concentration: %s = %g; solver failures: %d%s\n", Parray::namex[where].c_str(), largest,
                failures, negative ? "; NEGATIVE concentrations" : "");

    if (write) {
        for (int i = 0; i < numx; i++)
            if (intracellular(i)) xinit1[i] = RoundToSignificantDigits(yy[i], 6);
        // The rates written with the set are those of its new initial state.
        for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
        for (int i = 0; i < N$; i++) yy[i] = 0;
        horse.ssc(yy);
        horse.distrkinetic(yy, deriv);
        if (!save_set(set, Problem.xi)) return 1;
    }
    return failures ? 1 : 0;
}
