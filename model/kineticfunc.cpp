// Rounding of parameters and fit values, and the hand-over of the parameter
// vector to the three mechanism models.
#include "parray.h"

#include <cmath>

double RoundToSignificantDigits(double x, int n)
{
    if (x == 0) return 0.0;
    const double m = std::pow(10.0, std::floor(std::log10(std::fabs(x))) + 1);
    const double p = std::pow(10.0, n);
    double q = x / m;
    q = q * p;
    const double r = std::round(q);
    return m * (r / p);
}

void Parray::init()
{
    tkmech.setk(nv + e0tk);
    tamech.setk(nv + e0ta);
    aldomech.setk2(nv + aldo_e0);
}
