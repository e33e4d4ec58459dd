// Mass isotopomers of the eight measured series from positional-isotopomer amounts.
#include "ldistr.h"
#include "massiso.h"
#include "state.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Fills isotopomer amounts into one flat state vector that is bound to the global horse, runs the
// mass isotopomer functions on it and compares the distributions and totals they leave in horse's
// holders. A table of series gives the loops a common way to compute a series and read it back.
// Several series share one holder, so a result has to be read before the next function runs on the
// same species. Each test starts from a zeroed vector, but horse itself outlives the tests.
class MassIsotopomers : public testing::Test {
protected:
    std::vector<double> y = std::vector<double>(N$, 0.0);
    void SetUp() override { horse.setiso(y.data()); }
    double* block(int ind) { return y.data() + ind; }
};

struct Series {
    const char* name;
    std::function<void()> compute;
    std::function<Metab<6>*()> six;  // the 6-carbon holder, or null
    int ind;                         // first state entry of the source block
    int niso;
    std::vector<int> carbons;        // index bits the series counts
};

std::vector<Series> series()
{
    // For the hexoses carbon c is bit 6 - c, so bits 2 to 5 of gly14 are carbons 4 to 1 and bits 0
    // to 3 of gly36 are carbons 6 to 3. Glutamate runs the other way, with carbon 1 at bit 0.
    return {
        {"glucose", [] { massiso::glucose(horse); }, [] { return &horse.egluc; }, horse.egluc.ind, 64,
         {0, 1, 2, 3, 4, 5}},
        {"glycogen", [] { massiso::glycogen(horse); }, [] { return &horse.glyglc; }, horse.glyglc.ind, 64,
         {0, 1, 2, 3, 4, 5}},
        {"gly14", [] { massiso::gly14(horse); }, [] { return &horse.glyglc; }, horse.glyglc.ind, 64, {2, 3, 4, 5}},
        {"gly36", [] { massiso::gly36(horse); }, [] { return &horse.glyglc; }, horse.glyglc.ind, 64, {0, 1, 2, 3}},
        {"lactate", [] { massiso::lactate(horse); }, nullptr, horse.elac.ind, 8, {0, 1, 2}},
        {"glu25", [] { massiso::glu25(horse); }, nullptr, horse.eglut.ind, 32, {1, 2, 3, 4}},
        {"glu24", [] { massiso::glu24(horse); }, nullptr, horse.eglut.ind, 32, {1, 2, 3}},
    };
}

// mid and total of the holder of a series, whatever its carbon count.
std::vector<double> summary(const Series& s)
{
    if (s.six) {
        const Metab<6>& m = *s.six();
        // Two pointers select the vector's iterator-range constructor, so this copies the seven
        // values m0 to m6 and a later compute does not change them.
        return {m.mid, m.mid + 7};
    }
    // Of the series without a six-carbon holder only lactate has 8 isotopomers (m0 to m3); the
    // others are glutamate with m0 to m5.
    if (s.niso == 8) return {horse.elac.mid, horse.elac.mid + 4};
    return {horse.eglut.mid, horse.eglut.mid + 6};
}
double total(const Series& s)
{
    if (s.six) return s.six()->total;
    return s.niso == 8 ? horse.elac.total : horse.eglut.total;
}

TEST_F(MassIsotopomers, EverySeriesCountsTheLabelledCarbonsItsFragmentHolds)
{
    // Random amounts, each mass isotopomer counted independently from the list
    // of index bits the series covers.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> amount(0.0, 1.0);
    for (const Series& s : series()) {
        for (int i = 0; i < s.niso; i++) block(s.ind)[i] = amount(gen);
        // Sized by the holder, not the fragment: for gly14 m5 and m6 are expected to be 0,
        // although the glycogen pass just before filled them in the same holder.
        std::vector<double> want(summary(s).size(), 0.0);
        double sum = 0;
        for (int i = 0; i < s.niso; i++) {
            int k = 0;
            // For gly14, i = 33 has bits 0 and 5 set; only bit 5 is covered, so k = 1.
            for (int b : s.carbons) k += (i >> b) & 1;
            want[k] += block(s.ind)[i];
            sum += block(s.ind)[i];
        }
        s.compute();
        const std::vector<double> got = summary(s);
        for (std::size_t k = 0; k < want.size(); k++) EXPECT_NEAR(got[k], want[k], 1e-12) << s.name << " m" << k;
        // The total includes label patterns outside the fragment, since those molecules still
        // count at a lower mass.
        EXPECT_NEAR(total(s), sum, 1e-12) << s.name;
    }
}

TEST_F(MassIsotopomers, SingleIsotopomersLandInTheirMassIsotopomer)
{
    struct Case {
        // Must match a name in series() exactly, because the loop below selects by text.
        const char* series;
        int isotopomer;
        int mass;
    } cases[] = {
        {"glycogen", 1, 1},  {"gly14", 1, 0},  {"gly36", 1, 1},   // carbon 6 only
        {"glycogen", 32, 1}, {"gly14", 32, 1}, {"gly36", 32, 0},  // carbon 1 only
        {"glu25", 1, 0},     {"glu24", 1, 0},                     // glutamate carbon 1 never counts
        {"glu25", 18, 2},    {"glu24", 18, 1},                    // bits 1 and 4
        {"glucose", 63, 6},  {"lactate", 5, 2},
    };
    for (const Case& c : cases) {
        for (const Series& s : series()) {
            if (std::string(s.name) != c.series) continue;
            for (int i = 0; i < s.niso; i++) block(s.ind)[i] = 0;
            block(s.ind)[c.isotopomer] = 2.5;
            s.compute();
            const std::vector<double> got = summary(s);
            // Exact comparison holds because 2.5 is the only non-zero amount in the sum.
            for (std::size_t k = 0; k < got.size(); k++)
                EXPECT_EQ(got[k], static_cast<int>(k) == c.mass ? 2.5 : 0.0)
                    << c.series << " isotopomer " << c.isotopomer << " m" << k;
            EXPECT_EQ(total(s), 2.5);
        }
    }
}

TEST_F(MassIsotopomers, UnlabelledAndEmptySpecies)
{
    for (const Series& s : series()) {
        for (int i = 0; i < s.niso; i++) block(s.ind)[i] = 0;
        block(s.ind)[0] = 3.0;
        s.compute();
        std::vector<double> got = summary(s);
        EXPECT_EQ(got[0], 3.0) << s.name;
        EXPECT_EQ(total(s), 3.0) << s.name;
        for (std::size_t k = 1; k < got.size(); k++) EXPECT_EQ(got[k], 0.0) << s.name << " m" << k;

        // The holder still has 3.0 from the previous compute, so this also shows that results are
        // overwritten.
        block(s.ind)[0] = 0;
        s.compute();
        got = summary(s);
        EXPECT_EQ(total(s), 0.0) << s.name;
        for (double m : got) EXPECT_EQ(m, 0.0) << s.name;
    }
}

// A fraction is the share of the series' total; a species without any amount
// has no distribution, and each of its fractions is 0 rather than 0/0.
TEST_F(MassIsotopomers, FractionsAreSharesOfTheTotalAndZeroWithoutAny)
{
    double* glucose = block(horse.egluc.ind);
    glucose[0] = 1;
    // Index 48 is bits 4 and 5, hence m2, with a share of 3 / (1 + 3) = 0.75.
    glucose[48] = 3;
    massiso::glucose(horse);
    const double shares[7] = {0.25, 0, 0.75, 0, 0, 0, 0};
    for (int k = 0; k <= 6; k++) EXPECT_EQ(massiso::fraction(horse.egluc, k), shares[k]) << "m" << k;

    glucose[0] = glucose[48] = 0;
    massiso::glucose(horse);
    massiso::lactate(horse);
    for (int k = 0; k <= 6; k++) EXPECT_EQ(massiso::fraction(horse.egluc, k), 0.0) << "glucose m" << k;
    for (int k = 0; k <= 3; k++) EXPECT_EQ(massiso::fraction(horse.elac, k), 0.0) << "lactate m" << k;
}

TEST_F(MassIsotopomers, FragmentsClearTheEntriesTheyCannotReach)
{
    double* gly = block(horse.glyglc.ind);
    for (int i = 0; i < 64; i++) gly[i] = 1.0;
    massiso::glycogen(horse);
    // Makes sure there is a non-zero m5 to clear; otherwise the zeros expected below would prove
    // nothing.
    ASSERT_GT(horse.glyglc.mid[5], 0.0);
    massiso::gly14(horse);
    EXPECT_EQ(horse.glyglc.mid[5], 0.0);
    EXPECT_EQ(horse.glyglc.mid[6], 0.0);
    // Refills m5 and m6, which gly14 has just cleared, before gly36 is tried.
    massiso::glycogen(horse);
    massiso::gly36(horse);
    EXPECT_EQ(horse.glyglc.mid[5], 0.0);
    EXPECT_EQ(horse.glyglc.mid[6], 0.0);
    EXPECT_EQ(horse.glyglc.total, 64.0);

    double* glu = block(horse.eglut.ind);
    for (int i = 0; i < 32; i++) glu[i] = 1.0;
    massiso::glu25(horse);
    // With all amounts 1, m4 is 2, from indices 30 and 31, which differ only in the uncounted bit
    // 0.
    ASSERT_GT(horse.eglut.mid[4], 0.0);
    massiso::glu24(horse);
    EXPECT_EQ(horse.eglut.mid[4], 0.0);
    EXPECT_EQ(horse.eglut.mid[5], 0.0);
    EXPECT_EQ(horse.eglut.total, 32.0);
}

TEST_F(MassIsotopomers, CalcoutFillsTheOutsideSeriesAndTheCombinedHexosePool)
{
    double* g = block(horse.egluc.ind);
    double* f = block(horse.efru.ind);
    double* l = block(horse.elac.ind);
    g[0] = 1.0;
    g[48] = 2.0;   // m2
    g[63] = 0.5;   // m6
    l[7] = 4.0;    // m3
    horse.calcout();
    // With no outside fructose the pool is the glucose distribution.
    for (int k = 0; k < 7; k++) EXPECT_EQ(horse.sorb.mid[k], horse.egluc.mid[k]) << k;
    EXPECT_EQ(horse.sorb.total, 3.5);
    EXPECT_EQ(horse.elac.mid[3], 4.0);
    EXPECT_EQ(horse.elac.total, 4.0);

    f[0] = 0.25;
    f[1] = 0.75;   // m1
    f[48] = 1.0;   // m2, the same pattern as a glucose entry
    // A second call has to replace the pool, not add to it: m0 is 1 + 0.25 = 1.25, and m2 is 2 + 1
    // = 3.
    horse.calcout();
    const double want[7] = {1.25, 0.75, 3.0, 0, 0, 0, 0.5};
    for (int k = 0; k < 7; k++) EXPECT_EQ(horse.sorb.mid[k], want[k]) << k;
    EXPECT_EQ(horse.sorb.total, 5.5);
    // Fructose enters the pool only; the glucose holder keeps its own 3.5.
    EXPECT_EQ(horse.egluc.total, 3.5);
    EXPECT_NEAR(massiso::fraction(horse.sorb, 2), 3.0 / 5.5, 1e-15);
    // The pool's own block is never used.
    for (int i = 0; i < 64; i++) EXPECT_EQ(block(horse.sorb.ind)[i], 0.0);
}

}  // namespace
