// Test frame of the fitting and analyses: a fresh working directory with the
// directories the analyses use, the console redirected to strings, and a cheap
// synthetic objective with a processor clock that it advances itself.
#pragma once

#include "analis.h"
#include "concentrations.h"
#include "fluxes.h"
#include "objective.h"
#include "parray.h"
#include "runstate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace analyses_test {

// The synthetic objective: model is a function of the parameter vector; each
// evaluation advances the fake processor clock by seconds_per_evaluation.
inline double (*model)(const double* nv) = nullptr;
inline int evaluations = 0;
inline double now = 0;
inline double seconds_per_evaluation = 1.0;

inline double fake_clock() { return now; }
inline double synthetic_objective()
{
    evaluations++;
    now += seconds_per_evaluation;
    return model(Problem.nv);
}

// The console ends the program with status 0 when standard input ends. Inside
// a test that would pass it unnoticed, so it is made a failure.
inline bool inside_test = false;
inline void input_ended_inside_test()
{
    if (inside_test) {
        std::fputs("standard input ended inside a test\n", stderr);
        std::_Exit(1);
    }
}

inline std::vector<std::string> file_lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Workdir : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = (std::atexit(input_ended_inside_test), true);
        (void)registered;
        home_ = std::filesystem::current_path();
        char pattern[] = "/tmp/nerivo-analyses-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        for (const char* d : {"sdata0", "output", "output/kin", "iden"}) std::filesystem::create_directory(d);

        oldout_ = std::cout.rdbuf(out_.rdbuf());
        oldin_ = std::cin.rdbuf(in_.rdbuf());
        inside_test = true;

        oldobjective_ = fit_objective;
        oldclock_ = fit_clock;
        fit_objective = synthetic_objective;
        fit_clock = fake_clock;
        evaluations = 0;
        now = 0;
        seconds_per_evaluation = 1.0;
        tf = 1;
        file0 = 1;
        ifn = 1;
        numb = 0;
        fulloutput = 0;
        for (int i = 0; i < nNV; i++) {
            Parray::namepar[i] = "p" + std::to_string(i);
            Problem.nv[i] = 1.0;
        }
        for (int j = 0; j < numx; j++) {
            Parray::namex[j] = "x" + std::to_string(j);
            xx[j] = xinit1[j] = 0;
        }
        // No experiment runs: the synthetic objective stands for evaluations in
        // which every experiment was read and scored, without final concentrations.
        for (ExperimentOutcome& o : experiment_outcomes) {
            o = {};
            o.read = o.sampled = true;
        }
        for (int j = 0; j < nflx; j++) {
            Parray::namef[j] = "f" + std::to_string(j);
            flx[j] = 0;
        }
        Problem.comment = "synthetic set";
        set_fitted({});
    }

    void TearDown() override
    {
        inside_test = false;
        std::cout.rdbuf(oldout_);
        std::cin.rdbuf(oldin_);
        fit_objective = oldobjective_;
        fit_clock = oldclock_;
        std::filesystem::current_path(home_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The fitted-parameter list of Problem.
    static void set_fitted(std::initializer_list<int> indices)
    {
        for (int k = 0; k < nNV; k++) Parray::par[k] = 0;
        int k = 1;
        for (int i : indices) Parray::par[k++] = i;
        Parray::par[k] = -1;
        Parray::par[0] = k;
    }

    // Saves Problem as sdata0/<n> with the given fit value.
    static void save_set(int n, double fit)
    {
        int number = n;
        ASSERT_EQ(Problem.write(1, number, fit, 0, false), n);
    }

    void input(const std::string& text)
    {
        in_.str(text);
        in_.clear();
    }
    std::string unread_input()
    {
        const std::streamoff at = in_.tellg();
        return at < 0 ? std::string() : in_.str().substr(static_cast<std::size_t>(at));
    }
    std::string output() const { return out_.str(); }

    std::filesystem::path dir_, home_;

private:
    std::ostringstream out_;
    std::istringstream in_;
    std::streambuf* oldout_ = nullptr;
    std::streambuf* oldin_ = nullptr;
    double (*oldobjective_)() = nullptr;
    double (*oldclock_)() = nullptr;
};

}  // namespace analyses_test
