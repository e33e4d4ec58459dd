/*
 * Defines the two shared report texts, empty until first assigned.
 */
#include "reports.h"

std::string foc;
std::string fol;
