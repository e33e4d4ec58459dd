// Rows of the report texts and of the mass-isotopomer time course: the
// simulated outside concentrations and mass-isotopomer fractions beside the
// measured ones.
#include "ldistr.h"
#include "massiso.h"
#include "runstate.h"

#include <cstddef>
#include <iomanip>
#include <ostream>

namespace {

// One concentration cell: the model value right-aligned in at least six
// characters, then the measured mean and the SD used.
void cell(std::ostream& out, double model, const double* record)
{
    out << "\t" << std::setw(6) << model << " - " << record[0] << " +- " << record[1];
}

// One block of the mass-isotopomer listing: m0 .. mN of the series last
// summarised into s against the measured entries (mean, SD as read), closed by
// the series' model total.
template <unsigned N, std::size_t W>
void block(std::ostream& out, const char* title, const Metab<N>& s, const double (&measured)[W][3])
{
    static_assert(W == N + 1, "one measured entry per mass isotopomer");
    out << title << "\n";
    for (unsigned k = 0; k <= N; k++)
        out << "m" << k << " " << massiso::fraction(s, static_cast<int>(k)) << "  -  " << measured[k][0] << "  +-  "
            << measured[k][2] << "\n";
    out << "conc: " << s.total << "\n";
}

// The fractions m0 .. mN of one series, each followed by ";", and the empty
// field that separates it from the next series.
template <unsigned N>
void fractions(std::ostream& out, const Metab<N>& s)
{
    for (unsigned k = 0; k <= N; k++) out << massiso::fraction(s, static_cast<int>(k)) << ";";
    out << ";";
}

}  // namespace

void Ldistr::showout(std::ostream& out, int it)
{
    calcout();
    double glycogen = 0;
    for (int i = 0; i < glyglc.niso; i++) glycogen += glyglc.iso[i];
    glyglc.total = glycogen;

    cell(out, egluc.total, ecgl[it]);
    cell(out, elac.total, eclac[it]);
    cell(out, glycogen, ecgly[it]);
}

void Ldistr::writemi2(std::ostream& out, int it)
{
    calcout();
    block(out, "Glucose", egluc, emgl[it]);
    block(out, "Lactate", elac, emlac[it]);
    massiso::glycogen(*this);
    block(out, "Glycogen", glyglc, emgly[it]);
    massiso::gly14(*this);
    block(out, "Glycogen14", glyglc, emgly14[it]);
    massiso::gly36(*this);
    block(out, "Glycogen16", glyglc, emgly36[it]);
    // The third experiment measures neither glutamate nor the combined hexoses.
    if (conditionflag != 0) return;
    massiso::glu25(*this);
    block(out, "Glutamate25", eglut, emglu25[it]);
    massiso::glu24(*this);
    block(out, "Glutamate24", eglut, emglu24[it]);
    block(out, "Sorbitol", sorb, emsorb[it]);
}

void Ldistr::writemitimecourse(std::ostream& out, int type)
{
    if (type == 1) {
        struct Column {
            const char* name;
            int count;
        };
        static const Column series[] = {{"Glc", 7},   {"Lac", 4},   {"Gly", 7},   {"Gly14", 7},
                                        {"Gly36", 7}, {"Glu25", 6}, {"Glu24", 6}, {"Sorb", 7}};
        for (const Column& c : series) {
            for (int k = 0; k < c.count; k++) out << c.name << "(m" << k << ");";
            out << ";";
        }
        out << "\n" << std::flush;
    } else if (type == 2) {
        massiso::glucose(*this);
        fractions(out, egluc);
        massiso::lactate(*this);
        fractions(out, elac);
        massiso::glycogen(*this);
        fractions(out, glyglc);
        massiso::gly14(*this);
        fractions(out, glyglc);
        massiso::gly36(*this);
        fractions(out, glyglc);
        massiso::glu25(*this);
        fractions(out, eglut);
        massiso::glu24(*this);
        fractions(out, eglut);
        massiso::hexosepool(*this);
        fractions(out, sorb);
        out << "\n" << std::flush;
    }
}
