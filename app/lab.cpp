// The experiment driver: one experiment simulated from sampling time to sampling
// time and scored against its measurements after every interval; with it the
// outside mass-isotopomer distributions and the fit criterion of one sampling
// time.
#include "concentrations.h"
#include "driver.h"
#include "ldistr.h"
#include "massiso.h"
#include "parray.h"
#include "runstate.h"
#include "state.h"
#include "stiffbridge.h"

#include <cstddef>

namespace {

// Squared z-score of a model value against a measured record {mean, SD used}.
double term(const double* record, double x)
{
    const double z = (record[0] - x) / record[1];
    return z * z;
}

// Mass-isotopomer terms k = 0 .. last of the series last summarised into s
// against the records of one time point. A record whose SD used is not above
// 1e-5 was not given by the experiment's data file: it adds nothing.
template <unsigned N, std::size_t W>
double miterms(const Metab<N>& s, const double (&records)[W][3], int last)
{
    double sum = 0;
    for (int k = 0; k <= last; k++)
        if (records[k][1] > 1e-5) sum += term(records[k], massiso::fraction(s, k));
    return sum;
}

}  // namespace

SolverEnd solver_interval(double seconds) { return horse.solverdlsodes(seconds); }

SolverEnd (*intervalsolver)(double seconds) = solver_interval;

void Ldistr::callended(const SolverEnd& end, double start)
{
    if (end.result != 1 || failure.failed) return;
    failure.failed = true;
    failure.stopped_at = start + end.stopped;
}

void Ldistr::calcout()
{
    massiso::glucose(*this);
    massiso::lactate(*this);
    massiso::hexosepool(*this);
}

double Ldistr::xiout(int it)
{
    const int s = it - 1;

    xigl[s] = miterms(egluc, emgl[it], 5) + term(ecgl[it], egluc.total);
    xilac[s] = miterms(elac, emlac[it], 2) + term(eclac[it], elac.total);

    massiso::glycogen(*this);
    xiglymi[s] = miterms(glyglc, emgly[it], 3);
    massiso::gly14(*this);
    xigly14[s] = miterms(glyglc, emgly14[it], 3);
    massiso::gly36(*this);
    xigly36[s] = miterms(glyglc, emgly36[it], 2);
    // glyglc.total now holds the whole glycogen amount, summed by mass isotopomer.
    xigly[s] = (xigly14[s] + xigly36[s]) + term(ecgly[it], glyglc.total) + xiglymi[s];

    massiso::glu25(*this);
    xiglu25[s] = miterms(eglut, emglu25[it], 3);
    massiso::glu24(*this);
    xiglu24[s] = miterms(eglut, emglu24[it], 2);
    xiglu[s] = xiglu25[s] + xiglu24[s];

    xisorb[s] = miterms(sorb, emsorb[it], 5);

    // The third experiment has no glutamate and no combined hexose data.
    if (conditionflag == 1) {
        xiglu[s] = 0;
        xisorb[s] = 0;
    }
    return (((xilac[s] + xigl[s]) + xiglu[s]) + xigly[s]) + xisorb[s];
}

void Ldistr::plaininterval(double start, double length)
{
    // A sampling time equal to the previous one leaves the state where it is.
    if (length > 0) callended(intervalsolver(length), start);
}

double Ldistr::integrbs(int exper)
{
    for (int i = 0; i < N$; i++) yy[i] = 0;
    Problem.init();
    ssc(yy);
    setstm();
    distrkinetic(yy, pdydt);
    // Field by field: a whole-object assignment may copy stack bytes into the
    // padding, and the model object is compared byte for byte with a replay.
    failure.failed = false;
    failure.stopped_at = 0;
    if (ntime <= 1) return 0;

    double criterion = 0;
    for (int it = 1; it < ntime; it++) {
        // Every solver call starts afresh from yy, so each interval advances the
        // state by its own length and the state scored at texp[it] is the model
        // at that time.
        const double length = texp[it] - texp[it - 1];
        if (fulloutput == 1)
            timecourseinterval(exper, it, length);
        else
            plaininterval(texp[it - 1], length);
        // The solver's right-hand side left the views on its scratch copy.
        setiso(yy);
        for (int i = 0; i < numx; i++) xx[i] = yy[i];
        calcout();
        criterion = xiout(it);
    }
    // After a failed call the state is not the model at its time any more,
    // whatever the later calls did: the run scores the penalty.
    return failure.failed ? 9999999.0 : criterion;
}
