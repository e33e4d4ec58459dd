// makedata: writes the worked example's experimental data files edata/ea1,
// edata/ea2 and edata/eb from the program's own simulation of a parameter set.
//
//   makedata [-C DIR] [-s N] [--noiseless] [--report]
//   makedata [-C DIR] --evaluate N... [--store]
//
// Each experiment is defined below by its inputs: the outside glucose and
// fructose at time 0 with their mass-isotopomer distributions, the sampling
// times, and the example's scale factors. Its data file is first written with
// these inputs (the later records are placeholders), then the experiment is run
// exactly as the objective runs it: the file is read with Ldistr::readExp, the
// initial concentrations of sdata0/N (after the ties, as at start-up) are
// copied into xx, and Ldistr::integrbs is called with the experiment's number
// and condition flag. The state after every solver call of the driver is
// recorded through its interval-solver hook, so the values taken are the
// states the criterion scores. From them the outside glucose, lactate,
// glycogen, glutamate and fructose amounts and the nine mass-isotopomer series
// (the eight of the criterion and outside fructose) are computed
// with the program's own kernel, noise is added, and the file is written
// again with these means.
//
// Noise: a fixed pseudo-random sequence (splitmix64, seed 20151, normal
// deviates by Box-Muller), drawn experiment by experiment and sampling time by
// sampling time, concentrations before fractions: relative 5 % on
// concentrations, absolute 0.01 on mass-isotopomer fractions (clipped to
// [0, 1]), as large as the standard deviations written with them (5 % of the
// value for concentrations, 0.01 for fractions; the reader raises anything
// smaller to 0.01), so that the objective of the generating set is a
// chi-square whose expectation is about the number of counted criterion terms.
// The time-0 records are the inputs and carry no noise. With --noiseless the
// model values are written unchanged: the objective of the set is then 0 up to
// the printed digits, the check that the files reproduce the simulation.
//
// Afterwards the objective of sdata0/N against the new files is printed
// (solve()), and with --report the simulated values at every sampling time.
//
// --evaluate leaves the data files alone: it loads each set sdata0/N as the
// program's start-up does and prints the criterion of every experiment and the
// objective; with --store each set is saved again with that objective as its
// fit value (the program's own save: the flux lines then hold the rates of
// the last evaluation).
#include "example.h"
#include "names.h"

#include "concentrations.h"
#include "driver.h"
#include "ldistr.h"
#include "massiso.h"
#include "network.h"
#include "objective.h"
#include "parray.h"
#include "runstate.h"
#include "scales.h"
#include "state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Design {
    const char* file;
    int exper;
    int condition;
    double glucose;
    double glucose_mid[7];  // m0 .. m6 at time 0
    double fructose;
    double fructose_mid[7];
    std::vector<double> minutes;  // sampling times
};

// Glucose labelled at carbons 1 and 2 (half of it) in all three experiments;
// the second at twice the glucose, the third with 2 mM unlabelled fructose.
const Design designs[] = {
    {"edata/ea1", 1, 0, 10, {0.5, 0, 0.5, 0, 0, 0, 0}, 0.2, {1, 0, 0, 0, 0, 0, 0}, {0.5, 1, 2}},
    {"edata/ea2", 2, 0, 20, {0.5, 0, 0.5, 0, 0, 0, 0}, 0.2, {1, 0, 0, 0, 0, 0, 0}, {0.5, 1, 2}},
    {"edata/eb", 3, 1, 10, {0.5, 0, 0.5, 0, 0, 0, 0}, 2, {1, 0, 0, 0, 0, 0, 0}, {0.5, 1, 2}},
};

const double concentration_noise = 0.05;  // relative
const double fraction_noise = 0.01;       // absolute
const double concentration_sd = 0.05;     // relative
const double fraction_sd = 0.01;          // absolute

// splitmix64 and Box-Muller: the same sequence on every platform.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double uniform()  // in (0, 1)
    {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    double normal()
    {
        if (spare_) {
            spare_ = false;
            return saved_;
        }
        const double r = std::sqrt(-2 * std::log(uniform()));
        const double a = 6.283185307179586 * uniform();
        saved_ = r * std::sin(a);
        spare_ = true;
        return r * std::cos(a);
    }

private:
    std::uint64_t state_;
    bool spare_ = false;
    double saved_ = 0;
};

// What one sampling time of an experiment shows.
struct Sample {
    double glucose, lactate, glycogen, glutamate, fructose;
    double gl[7], fru[7], gly[7], gly14[7], gly36[7], lac[4], glu25[6], glu24[6], sorb[7];
    double conc[numx];
    double largest;  // largest of the 79 concentrations
    int largest_at;
    double smallest;
    int smallest_at;
};

template <unsigned N>
void fractions(const Metab<N>& s, double* out, int width)
{
    for (int k = 0; k < width; k++) out[k] = (k <= static_cast<int>(N) && s.total > 0) ? s.mid[k] / s.total : 0;
}

Sample observe(double* state)
{
    Sample o{};
    horse.setiso(state);
    massiso::glucose(horse);
    o.glucose = horse.egluc.total;
    fractions(horse.egluc, o.gl, 7);
    massiso::lactate(horse);
    o.lactate = horse.elac.total;
    fractions(horse.elac, o.lac, 4);
    massiso::hexosepool(horse);
    fractions(horse.sorb, o.sorb, 7);
    massiso::summarise(horse.efru, massiso::Whole());
    o.fructose = horse.efru.total;
    fractions(horse.efru, o.fru, 7);
    massiso::glycogen(horse);
    o.glycogen = horse.glyglc.total;
    fractions(horse.glyglc, o.gly, 7);
    massiso::gly14(horse);
    fractions(horse.glyglc, o.gly14, 7);
    massiso::gly36(horse);
    fractions(horse.glyglc, o.gly36, 7);
    massiso::glu25(horse);
    o.glutamate = horse.eglut.total;
    fractions(horse.eglut, o.glu25, 6);
    massiso::glu24(horse);
    fractions(horse.eglut, o.glu24, 6);
    for (int i = 0; i < numx; i++) o.conc[i] = state[i];
    o.largest = state[0];
    o.smallest = state[0];
    for (int i = 0; i < numx; i++) {
        if (state[i] > o.largest) {
            o.largest = state[i];
            o.largest_at = i;
        }
        if (state[i] < o.smallest) {
            o.smallest = state[i];
            o.smallest_at = i;
        }
    }
    return o;
}

// The states after the driver's solver calls.
std::vector<std::vector<double>> recorded;
SolverEnd recording_solver(double seconds)
{
    const SolverEnd end = horse.solverdlsodes(seconds);
    recorded.emplace_back(yy, yy + N$);
    if (end.result == 1) std::cout << "makedata: the solver failed" << std::endl;
    return end;
}

std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The data file of an experiment: time 0 holds its inputs; samples[t - 1]
// (when given) the measured values of sampling time t.
void write_file(const Design& d, const std::vector<Sample>& samples)
{
    const int ntime = 1 + static_cast<int>(d.minutes.size());
    auto at = [&](int t) -> const Sample* { return t >= 1 && t - 1 < static_cast<int>(samples.size()) ? &samples[t - 1] : nullptr; };
    std::ostringstream f;
    f << num(example_dt) << "  dt: rate scale (times the rates of the set; times in s)\n";
    for (double m : d.minutes) f << num(m) << " ";
    f << "-1  sampling times, min\n";
    f << num(example_Vi) << "  Vi: cytosol, ml per ml of cells\n";
    f << num(example_Vm) << "  Vm: mitochondria, ml per ml of cells\n";
    for (int t = 0; t < ntime; t++) f << num(example_cellmil) << " ";
    f << " cells, ml per ml of medium, per time point\n";
    f << "concentrations (mM): label, means at the time points, standard deviations\n";

    auto series = [&](const char* label, double t0, double Sample::*field) {
        std::vector<double> mean(ntime), sd(ntime);
        for (int t = 0; t < ntime; t++) {
            const Sample* s = at(t);
            mean[t] = t == 0 ? t0 : (s ? s->*field : 0);
            sd[t] = std::max(concentration_sd * mean[t], 0.01);
        }
        f << label;
        for (double v : mean) f << " " << num(v);
        f << "  ";
        for (double v : sd) f << " " << num(v);
        f << "\n";
    };
    series("glucose", d.glucose, &Sample::glucose);
    series("glutamate", 0, &Sample::glutamate);
    series("lactate", 0, &Sample::lactate);
    series("glycogen", 0, &Sample::glycogen);
    series("fructose", d.fructose, &Sample::fructose);
    f << "isotopomers: label, count, then per time point: index, word, means, standard deviations\n";

    // field: the member array of Sample that holds the series.
    auto miseries = [&](const char* label, int width, const double* t0, auto field) {
        f << label << " " << width << "\n";
        for (int t = 0; t < ntime; t++) {
            const Sample* s = at(t);
            f << t << " t" << t << " ";
            for (int k = 0; k < width; k++) f << " " << num(t == 0 ? t0[k] : (s ? (s->*field)[k] : 0));
            f << "  ";
            for (int k = 0; k < width; k++) f << " " << num(fraction_sd);
            f << "\n";
        }
    };
    // Time 0 of the series that start empty: unlabelled.
    const double unlabelled[7] = {1, 0, 0, 0, 0, 0, 0};
    double sorb0[7];
    for (int k = 0; k < 7; k++)
        sorb0[k] = (d.glucose * d.glucose_mid[k] + d.fructose * d.fructose_mid[k]) / (d.glucose + d.fructose);
    miseries("glucose", 7, d.glucose_mid, &Sample::gl);
    miseries("fructose", 7, d.fructose_mid, &Sample::fru);
    miseries("glycogen", 7, unlabelled, &Sample::gly);
    miseries("gly14", 7, unlabelled, &Sample::gly14);
    miseries("gly36", 7, unlabelled, &Sample::gly36);
    miseries("lactate", 4, unlabelled, &Sample::lac);
    miseries("glu25", 6, unlabelled, &Sample::glu25);
    miseries("glu24", 6, unlabelled, &Sample::glu24);
    miseries("hexoses", 7, sorb0, &Sample::sorb);

    std::ofstream out(d.file);
    out << f.str();
    if (!out) std::cerr << "makedata: cannot write " << d.file << "\n";
}

// One run of the experiment as the objective runs it; the observations at its
// sampling times.
std::vector<Sample> simulate(const Design& d, double& criterion)
{
    if (!horse.readExp(d.file)) std::exit(1);
    conditionflag = d.condition;
    for (int i = 0; i < numx; i++) xx[i] = xinit1[i];
    recorded.clear();
    intervalsolver = recording_solver;
    criterion = horse.integrbs(d.exper);
    std::vector<Sample> out;
    for (auto& state : recorded) out.push_back(observe(state.data()));
    horse.setiso(yy);
    return out;
}

void add_noise(std::vector<Sample>& samples, Noise& noise)
{
    auto conc = [&](double& v) { v = std::max(0.0, v * (1 + concentration_noise * noise.normal())); };
    auto frac = [&](double* v, int width) {
        for (int k = 0; k < width; k++) v[k] = std::min(1.0, std::max(0.0, v[k] + fraction_noise * noise.normal()));
    };
    for (Sample& s : samples) {
        conc(s.glucose);
        conc(s.glutamate);
        conc(s.lactate);
        conc(s.glycogen);
        conc(s.fructose);
        frac(s.gl, 7);
        frac(s.fru, 7);
        frac(s.gly, 7);
        frac(s.gly14, 7);
        frac(s.gly36, 7);
        frac(s.lac, 4);
        frac(s.glu25, 6);
        frac(s.glu24, 6);
        frac(s.sorb, 7);
    }
}

void report(const Design& d, const std::vector<Sample>& samples)
{
    std::printf("%s (glucose %g, fructose %g)\n", d.file, d.glucose, d.fructose);
    std::printf("  %5s %8s %8s %8s %8s | %6s %6s | %6s %6s | %6s %6s %6s | %s\n", "min", "glc", "lac", "gly", "glu",
                "lac m1", "lac m2", "gly m1", "gly m2", "glu25m1", "m2", "glu24m2", "largest / smallest conc.");
    double minutes = 0;
    for (std::size_t t = 0; t < samples.size(); t++) {
        const Sample& s = samples[t];
        minutes = d.minutes[t];
        std::printf("  %5g %8.4g %8.4g %8.4g %8.4g | %6.4f %6.4f | %6.4f %6.4f | %6.4f %6.4f %6.4f | %s %.4g, %s %.3g\n",
                    minutes, s.glucose, s.lactate, s.glycogen, s.glutamate, s.lac[1], s.lac[2], s.gly[1], s.gly[2],
                    s.glu25[1], s.glu25[2], s.glu24[2], Parray::namex[s.largest_at].c_str(), s.largest,
                    Parray::namex[s.smallest_at].c_str(), s.smallest);
    }
    {
        // Label inside the cells at the last sampling time.
        horse.setiso(recorded.back().data());
        double f[7];
        auto show = [&](const char* name, auto& sp) {
            massiso::summarise(sp, massiso::Whole());
            fractions(sp, f, 4);
            std::printf(" %s m1 %.3f m2 %.3f;", name, f[1], f[2]);
        };
        std::printf("  inside:");
        show("lac", horse.lac);
        show("cpyr", horse.cpyr);
        show("mpyr", horse.mpyr);
        show("macoa", horse.macoa);
        show("mcit", horse.mcit);
        show("mkg", horse.mkg);
        show("cglu", horse.cglu);
        show("mglu", horse.mglu);
        std::printf("\n");
        horse.setiso(yy);
    }
    const Sample& e = samples.back();
    std::printf("  at %g min:", minutes);
    for (int m : {ncglc, nglc6p, nfru6p, nfru16bp, nfru1p, ncfru, ncatp, ncpi, nlac, ncpyr, ncglu, nmnadh, nudpglc})
        std::printf(" %s %.4g", Parray::namex[m].c_str(), e.conc[m]);
    std::printf("\n");
}

// The criteria of the current data files for sdata0/<n>, and its objective.
bool evaluate(int n, bool store)
{
    if (!load_set(n)) return false;
    for (const Design& d : designs) {
        double criterion = 0;
        simulate(d, criterion);
        std::printf("sdata0/%d %s: criterion %g\n", n, d.file, criterion);
    }
    intervalsolver = [](double seconds) { return horse.solverdlsodes(seconds); };
    const double objective = solve();
    std::printf("objective of sdata0/%d: %g (%ld s)\n", n, objective, tf);
    return !store || save_set(n, objective);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = ".";
    int set = 1;
    bool noiseless = false, show = false, store = false;
    std::vector<int> sets;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "-C" && i + 1 < argc) dir = argv[++i];
        else if (a == "-s" && i + 1 < argc) set = std::atoi(argv[++i]);
        else if (a == "--noiseless") noiseless = true;
        else if (a == "--report") show = true;
        else if (a == "--store") store = true;
        else if (a == "--evaluate") {
            while (i + 1 < argc && argv[i + 1][0] != '-') sets.push_back(std::atoi(argv[++i]));
        } else {
            std::cerr << "usage: makedata [-C DIR] [-s N] [--noiseless] [--report] | "
                         "makedata [-C DIR] --evaluate N... [--store]\n";
            return 2;
        }
    }
    if (!enter_directory(dir)) return 1;
    fulloutput = 0;
    if (!sets.empty()) {
        if (!install_names()) return 1;
        for (int n : sets)
            if (!evaluate(n, store)) return 1;
        return 0;
    }
    if (!load_set(set)) return 1;

    Noise noise(20151);
    int status = 0;
    for (const Design& d : designs) {
        write_file(d, {});
        double criterion = 0;
        std::vector<Sample> samples = simulate(d, criterion);
        if (criterion >= 9999999.0 || samples.size() != d.minutes.size()) {
            std::cerr << "makedata: the run of " << d.file << " failed\n";
            status = 1;
        }
        if (show) report(d, samples);
        if (!noiseless) add_noise(samples, noise);
        write_file(d, samples);
    }
    intervalsolver = [](double seconds) { return horse.solverdlsodes(seconds); };

    // The criteria of the new files, experiment by experiment, then the objective.
    for (const Design& d : designs) {
        double criterion = 0;
        simulate(d, criterion);
        std::printf("%s: criterion %g\n", d.file, criterion);
    }
    intervalsolver = [](double seconds) { return horse.solverdlsodes(seconds); };
    const double objective = solve();
    std::printf("objective of sdata0/%d: %g\n", set, objective);
    return status;
}
