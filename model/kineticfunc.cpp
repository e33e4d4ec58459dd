// Rounding of parameters and fit values, and the hand-over of the parameter
// vector to the three mechanism models.
#include "parray.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// x rounded to n significant digits through its decimal digits, where the
// steps of the rounding pass the largest double: for |x| from about 1e308 up,
// whose power of ten above is 10^309, and for n too large or too small for
// 10^n to be a double other than 0 or infinity. The result is the double
// nearest the n-digit value nearest x; when that value lies beyond the largest
// double (as the largest double rounded to 4 digits, 1.798e308, does), the
// n-digit value next toward zero is taken, so a finite x always gives a finite
// result. An infinite x, a product that overflowed, is taken as the largest
// double.
double rounded_through_digits(double x, int n)
{
    // With no significant digit (n of 0 or less) every value here rounds to 0.
    if (n < 1) return std::copysign(0.0, x);
    if (std::isinf(x)) x = std::copysign(DBL_MAX, x);
    // 17 significant digits tell every double from its neighbours, so more
    // digits give x itself.
    if (n > 17) return x;
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.*e", n - 1, x);
    const double rounded = std::strtod(digits, nullptr);
    if (std::isfinite(rounded)) return rounded;
    // One unit less in the last digit: the mantissa is above 1.7, so no digit
    // before the decimal point is borrowed from.
    for (char* d = std::strchr(digits, 'e') - 1;; d--) {
        if (*d == '.') continue;
        if (*d != '0') {
            (*d)--;
            break;
        }
        *d = '9';
    }
    return std::strtod(digits, nullptr);
}

}  // namespace

double RoundToSignificantDigits(double x, int n)
{
    if (x == 0) return 0.0;
    const double m = std::pow(10.0, std::floor(std::log10(std::fabs(x))) + 1);
    const double p = std::pow(10.0, n);
    double q = x / m;
    q = q * p;
    const double r = std::round(q);
    const double rounded = m * (r / p);
    if (std::isfinite(rounded) || std::isnan(x)) return rounded;
    return rounded_through_digits(x, n);
}

void Parray::init()
{
    tkmech.setk(nv + e0tk);
    tamech.setk(nv + e0ta);
    aldomech.setk2(nv + aldo_e0);
}
