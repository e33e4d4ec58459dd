// Clearing the measured series held in the model object between test cases.
#pragma once

#include "ldistr.h"

#include <cstring>

inline void cleardata()
{
    Ldistr& h = horse;
    for (auto* a : {&h.ecgl, &h.ecglu, &h.ecfru, &h.eclac, &h.ecgly}) std::memset(a, 0, sizeof *a);
    for (auto* a : {&h.emgl, &h.emsorb, &h.emfru, &h.emgly, &h.emgly14, &h.emgly36}) std::memset(a, 0, sizeof *a);
    std::memset(h.emlac, 0, sizeof h.emlac);
    std::memset(h.emglu25, 0, sizeof h.emglu25);
    std::memset(h.emglu24, 0, sizeof h.emglu24);
}
