// STUB: replaced by the parameter-set file.
#include "parray.h"
Parray::Parray() : xi(0), aldomech{}, tkmech{}, tamech{}, nv(new double[nNV]) {}
Parray::~Parray() { delete[] nv; }
double Fit::read(int&, double&, const std::string&) { return 1e12; }
int Fit::write(long, int& filenum, double, double, bool) const { return filenum; }
