// The model object: every labelled species, the measured data of the current
// experiment and the per-sampling-time parts of the fit criterion. Its one
// instance is horse.
#pragma once

#include "species.h"

#include <iosfwd>
#include <string>

// How a solver call ended: result 1 when DLSODES failed (a negative ISTATE),
// else 0; and where it stopped, in seconds from its start: the time it was
// asked to reach or, when it failed, the last time DLSODES reached.
struct SolverEnd {
    int result;
    double stopped;
};

// How the solver did in a run of the experiment driver: whether any of its
// calls failed and, when one did, the model time (seconds since the start of
// the experiment) at which the first failing call stopped. Every later
// interval goes on from where that call left the state, so nothing after it
// is the model at its time: the run's criterion is then the penalty.
struct SolverFailure {
    bool failed = false;
    double stopped_at = 0;
};

class Ldistr {
public:
    int ntime;  // time points of the current experiment, time 0 included

    // Species in their fixed order; the block layout of the state vector is getN's.
    Metab<6> glyglc, glc6p_b, glc6p, udpglc, glc1p;
    Metab<3> epyr, bpg13, pg3, pg2, glyc3p;
    Metab<2> macoa, cacoa;
    Carb<4> cmal;
    Metab<5> eglut;
    Metab<6> egluc, cglc, efru, fru1p, sorb, cfru;
    Metab<3> elac;
    aldose<3> grap, gra;
    aldose<4> e4p;
    Carb<4> moaa, coaa, casp, masp, mfum;
    Carb<3> cpyr, mpyr, cpep, lac;
    Carb<6> mcit, ccit;
    Carb<5> mkg, ckg, mglu, cglu;
    ketose<7> sed7p;
    ketose<6> fru6p, fru6p_b;
    ketose<5> rib5p;
    Metab<0> conc;  // view of the concentration part of the state and derivative vectors
    Metab<6> fru16bp, fru26bp, fru26bp_b, pgn;
    aldose<3> dhap;
    Metab<5> rul5p;
    ketose<5> xyl5p;
    Metab<4> mmal;
    Carb<6> micit;
    Carb<4> sucoa;
    Metab<4> suc;

    // Measured series: [time point][mass isotopomer][mean, SD used, SD as read].
    double ecgl[5][3], ecglu[5][3], ecfru[5][3], eclac[5][3], ecgly[5][3];
    double emgl[5][7][3];
    double emlac[5][4][3];
    double emglu25[5][6][3], emglu24[5][6][3];
    double emsorb[5][7][3];
    double emfru[5][7][3];
    double emgly[5][7][3], emgly14[5][7][3], emgly36[5][7][3];

    int nmi[19];      // mass isotopomers given per measured series
    double texp[16];  // sampling times in seconds, texp[0] = 0

    // Criterion parts, slot t-1 for sampling time t.
    double xigl[5], xilac[5], xiglu[5], xigly14[5], xiglymi[5], xigly36[5], xigly[5], xiglu25[5], xiglu24[5],
        xisorb[5];

    Ldistr();
    ~Ldistr() {}
    Ldistr(const Ldistr&) = delete;
    Ldistr& operator=(const Ldistr&) = delete;

    // Calls f on each of the 54 block-carrying species in the order of their
    // blocks in the state vector (sorb included, conc not).
    template <class F>
    void eachblock(F&& f)
    {
        f(glyglc);
        f(cpep);
        f(macoa);
        f(cmal);
        f(eglut);
        f(egluc);
        f(elac);
        f(grap);
        f(e4p);
        f(moaa);
        f(coaa);
        f(mfum);
        f(cpyr);
        f(mpyr);
        f(mcit);
        f(ccit);
        f(mkg);
        f(ckg);
        f(sed7p);
        f(fru6p);
        f(rib5p);
        f(fru16bp);
        f(fru6p_b);
        f(suc);
        f(mmal);
        f(cacoa);
        f(efru);
        f(fru1p);
        f(gra);
        f(sorb);
        f(lac);
        f(sucoa);
        f(pgn);
        f(pg2);
        f(pg3);
        f(bpg13);
        f(dhap);
        f(glc6p);
        f(glc6p_b);
        f(udpglc);
        f(glc1p);
        f(micit);
        f(cfru);
        f(cglc);
        f(fru26bp);
        f(fru26bp_b);
        f(cglu);
        f(mglu);
        f(casp);
        f(masp);
        f(rul5p);
        f(xyl5p);
        f(glyc3p);
        f(epyr);
    }

    // State-vector layout and views.
    int getN();
    void setiso(double* y);
    void setdiso(double* dydt);

    // Network tables and compartments.
    void definecompartment();
    void setstm();

    // Right-hand side of the labelled kinetic model.
    void distrkinetic(double* y, double* dydt);
    // The 138 rates of the state y into rates (what flx holds after
    // distrkinetic at y), with everything else as it was: the right-hand side
    // is evaluated once on a copy of y, and all else that it writes is given
    // back. Not counted among the solver's evaluations.
    void ratesat(const double* y, double* rates);

    // Solver bridge: advances yy by tout; how the call ended.
    SolverEnd solverdlsodes(double tout);

    // Isotopomer transfer kernels (they read blocks and add to derivative blocks).
    static void aldosplit(const double* H, double* dH, const double* A, double* dA, const double* B, double* dB,
                          double rf, double rr);
    static void spInvsl(const double* H, double* dH, const double* T, double* dT, double rate, double total);
    static void aldofbpfr1p(const double* F, double* dF, const double* P, double* dP, const double* T, double* dT,
                            const double* G, double* dG, double rf, double rr);
    static void csyn(const double* A, double* dA, const double* C, double* dC, double* S, double rate);

    // Experiments. readExp loads an experimental data file into horse, dt, Vi,
    // Vm and cellmil, starting from an empty experiment, so that nothing a file
    // leaves out is taken from the file read before it; false (with a message,
    // nothing changed) when the file is missing or malformed.
    bool readExp(const std::string& path);
    void ssc(double* y);
    void calcout();
    double xiout(int it);
    double integrbs(int exper);
    // The solver failure of the latest run of integrbs, if any.
    SolverFailure failure;

    // Report texts and the mass-isotopomer time course (full output).
    // showout appends the concentration row of sampling time it: the model's
    // outside glucose, outside lactate and glycogen against the measured mean
    // and SD used. writemi2 appends the mass-isotopomer listing of the current
    // state against the measurements of sampling time it. Both summarise the
    // series they show from the current views first.
    void showout(std::ostream& out, int it);
    void writemi2(std::ostream& out, int it);
    // One line of the label time course without its time field: type 1 the
    // header, type 2 the fractions of the eight series for the current views
    // (stored in the species' mid and total as it goes). Ends with a flush.
    void writemitimecourse(std::ostream& out, int type);

    // Sections of distrkinetic that move label; the right-hand side calls them in
    // this order after the net stoichiometry (pentosetransfer from inside
    // labeltransfer). Public so that each can be run on its own.
    void specificrates();
    void ketosebins();
    void labeltransfer();
    void pentosetransfer();

private:
    void scalecompartments(double* dydt);

    // One sampling interval of the experiment driver, beginning at model time
    // start: advance yy by length seconds. Each solver call is noted in
    // failure (callended).
    void plaininterval(double start, double length);
    // The same with the time-course files and the report texts.
    void timecourseinterval(int exper, int it, double length);
    // Notes how a solver call of the running experiment ended, the call having
    // begun at model time start: the first call of the run that fails is
    // kept in failure.
    void callended(const SolverEnd& end, double start);
};

extern Ldistr horse;
