// The four isotopomer transfer kernels: where each carbon goes, conservation of
// the moved amounts, and that they only add to the derivative blocks.
#include "ldistr.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Block = std::vector<double>;

Block zeros(int n) { return Block(n, 0.0); }

// Puts the whole amount on one isotopomer, so a test can read off where that bit pattern goes. The
// index is not checked, so at must lie in 0 to n - 1.
Block only(int n, int at, double amount)
{
    Block b(n, 0.0);
    b[at] = amount;
    return b;
}

// The generator is passed by reference, so successive calls give different blocks while a fixed
// seed repeats the sequence. The lower limit of 0.1 keeps the entries positive, so no term of a
// kernel drops out unnoticed.
Block random_block(int n, std::mt19937& gen)
{
    std::uniform_real_distribution<double> u(0.1, 1.0);
    Block b(n);
    for (double& x : b) x = u(gen);
    return b;
}

double sum(const Block& b) { return std::accumulate(b.begin(), b.end(), 0.0); }

// Every entry of d is 0 except those listed.
void expect_only(const Block& d, std::vector<std::pair<int, double>> want, const char* what)
{
    Block w(d.size(), 0.0);
    // Adding rather than assigning lets an index be listed twice, with its amounts combined. An
    // empty list demands a block of zeros.
    for (auto [i, v] : want) w[i] += v;
    for (size_t i = 0; i < d.size(); i++) EXPECT_NEAR(d[i], w[i], 1e-15) << what << " index " << i;
}

// Bit-by-bit description of the aldolase cleavage: GAP keeps C4-C6 (hexose bits
// 2-0) in place; DHAP holds C1 in bit 0, C2 in bit 1, C3 in bit 2.
int gap_of(int i) { return i & 7; }
// Takes hexose bits 5, 4, 3 and writes them to bits 0, 1, 2. For i = 50 (110 010) the upper half
// 110 becomes 011, so dhap_of gives 3 while gap_of gives 2.
int dhap_of(int i) { return ((i >> 5) & 1) | (((i >> 4) & 1) << 1) | (((i >> 3) & 1) << 2); }

// Index 33 is 100 001. The lower half 001 goes to triose A as index 1, and the upper half 100
// reversed is also 001, so both trioses gain 0.3 * 2.0 = 0.6 at index 1 and the hexose loses 0.6.
TEST(Aldosplit, CleavageOfHexose33GivesC6ToTrioseAAndC1ToTrioseB)
{
    const double rf = 0.3;
    Block H = only(64, 33, 2.0), A = zeros(8), B = zeros(8);
    Block dH = zeros(64), dA = zeros(8), dB = zeros(8);
    Ldistr::aldosplit(H.data(), dH.data(), A.data(), dA.data(), B.data(), dB.data(), rf, 0.0);
    expect_only(dH, {{33, -rf * 2.0}}, "hexose");
    expect_only(dA, {{1, rf * 2.0}}, "triose A");
    expect_only(dB, {{1, rf * 2.0}}, "triose B");
}

// Only the reverse rate is on. The label in bit 0 of triose B becomes hexose bit 5, and triose A
// at 0 fills the lower half with zeros: 100 000 = 32. The amount is bilinear, 0.7 * 0.4 * 1.5 =
// 0.42, and leaves both trioses.
TEST(Aldosplit, CondensationOfB1WithA0GivesHexose32)
{
    const double rr = 0.7;
    Block H = zeros(64), A = only(8, 0, 1.5), B = only(8, 1, 0.4);
    Block dH = zeros(64), dA = zeros(8), dB = zeros(8);
    Ldistr::aldosplit(H.data(), dH.data(), A.data(), dA.data(), B.data(), dB.data(), 0.0, rr);
    const double e = rr * 0.4 * 1.5;
    expect_only(dH, {{32, e}}, "hexose");
    expect_only(dA, {{0, -e}}, "triose A");
    expect_only(dB, {{1, -e}}, "triose B");
}

// Compares all 64 hexose patterns with gap_of and dhap_of, which are written out bit by bit here
// and so do not depend on the kernel's own indexing.
TEST(Aldosplit, EveryHexoseSplitsAndFormsByTheCarbonMap)
{
    for (int i = 0; i < 64; i++) {
        Block H = only(64, i, 1.0), A = zeros(8), B = zeros(8);
        Block dH = zeros(64), dA = zeros(8), dB = zeros(8);
        Ldistr::aldosplit(H.data(), dH.data(), A.data(), dA.data(), B.data(), dB.data(), 0.5, 0.0);
        expect_only(dH, {{i, -0.5}}, "hexose");
        expect_only(dA, {{gap_of(i), 0.5}}, "triose A");
        expect_only(dB, {{dhap_of(i), 0.5}}, "triose B");

        // The reverse forms hexose i from exactly the two trioses it splits into.
        Block H0 = zeros(64), A1 = only(8, gap_of(i), 1.0), B1 = only(8, dhap_of(i), 1.0);
        Block eH = zeros(64), eA = zeros(8), eB = zeros(8);
        Ldistr::aldosplit(H0.data(), eH.data(), A1.data(), eA.data(), B1.data(), eB.data(), 0.0, 0.25);
        expect_only(eH, {{i, 0.25}}, "formed hexose");
    }
}

// Hexose 8 is 001 000 and the triose is 5 = 101. The hexose gives its lower half 000 to the pool
// and takes 101, becoming 001 101 = 13. The pool total 0.6 equals T[5], so triose 5 is the whole
// pool and the full 0.2 * 3.0 = 0.6 changes place.
TEST(SpInvsl, HexoseLowerHalfIsSwappedWithThePool)
{
    const double rate = 0.2;
    Block H = only(64, 8, 3.0), T = only(8, 5, 0.6);
    Block dH = zeros(64), dT = zeros(8);
    Ldistr::spInvsl(H.data(), dH.data(), T.data(), dT.data(), rate, 0.6);
    const double c = rate * 3.0;
    expect_only(dH, {{8, -c}, {13, c}}, "hexose");
    expect_only(dT, {{0, c}, {5, -c}}, "triose");
}

// An exchange replaces three carbons of a hexose by three others, so molecules change index but
// not number: the derivatives of either block must add to 0 on their own.
TEST(SpInvsl, LeavesBothBlockSumsUnchanged)
{
    std::mt19937 gen(11);
    const Block H = random_block(64, gen), T = random_block(8, gen);
    Block dH = zeros(64), dT = zeros(8);
    Ldistr::spInvsl(H.data(), dH.data(), T.data(), dT.data(), 0.37, sum(T));
    EXPECT_NEAR(sum(dH), 0.0, 1e-14);
    EXPECT_NEAR(sum(dT), 0.0, 1e-14);
    // Something moved: the exchange is not a no-op on a mixed pool.
    EXPECT_GT(std::abs(dH[0]), 1e-3);
}

// The hexose block is filled, so the expected zeros mean that even the outflow is withheld when
// there is no pool to swap with. NaN is in the list because a condition such as total <= 0 is
// false for it.
TEST(SpInvsl, PoolThatIsNotPositiveExchangesNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double total : {0.0, -0.5, nan}) {
        Block H = only(64, 8, 3.0), T = zeros(8);
        Block dH = zeros(64), dT = zeros(8);
        Ldistr::spInvsl(H.data(), dH.data(), T.data(), dT.data(), 0.2, total);
        expect_only(dH, {}, "hexose");
        expect_only(dT, {}, "triose");
    }
}

// F = 63 is 111 111 and G = 0. F's upper half 111 joins G's 000 to form P = 111 000 = 56, and F's
// lower half 111 is released as T = 7. The rate multiplies both substrates: 0.4 * 2.5 * 0.8 = 0.8.
TEST(Aldofbpfr1p, DhapHalfMovesFromFructoseBisphosphateToFructose1Phosphate)
{
    const double rf = 0.4;
    Block F = only(64, 63, 2.5), P = zeros(64), T = zeros(8), G = only(8, 0, 0.8);
    Block dF = zeros(64), dP = zeros(64), dT = zeros(8), dG = zeros(8);
    Ldistr::aldofbpfr1p(F.data(), dF.data(), P.data(), dP.data(), T.data(), dT.data(), G.data(), dG.data(), rf,
                        0.0);
    const double g = rf * 2.5 * 0.8;
    expect_only(dF, {{63, -g}}, "F");
    expect_only(dG, {{0, -g}}, "G");
    expect_only(dP, {{56, g}}, "P");
    expect_only(dT, {{7, g}}, "T");
}

// The halves change partners: P's upper 101 takes T's 110, giving F = 101 110 = 46, and P's lower
// 011 is left as G = 3. The amount is 0.9 * 1.2 * 0.5 = 0.54.
TEST(Aldofbpfr1p, ReverseGivesTheUpperHalfBackToFructoseBisphosphate)
{
    const double rr = 0.9;
    // P = 0b101011: upper half 101 (C1, C3), lower half 011; T = 6.
    Block F = zeros(64), P = only(64, 43, 1.2), T = only(8, 6, 0.5), G = zeros(8);
    Block dF = zeros(64), dP = zeros(64), dT = zeros(8), dG = zeros(8);
    Ldistr::aldofbpfr1p(F.data(), dF.data(), P.data(), dP.data(), T.data(), dT.data(), G.data(), dG.data(), 0.0,
                        rr);
    const double g = rr * 1.2 * 0.5;
    expect_only(dF, {{46, g}}, "F");  // 101 110
    expect_only(dG, {{3, g}}, "G");   // lower half of P
    expect_only(dP, {{43, -g}}, "P");
    expect_only(dT, {{6, -g}}, "T");
}

// The two-carbon index fills the two highest bits of citrate and the four-carbon index the four
// lowest: 2 * 16 + 9 = 41, or 10 1001. The amount 0.6 * 0.5 * 0.7 = 0.21 leaves both substrates.
TEST(Csyn, AcetylAboveOxaloacetate)
{
    const double rate = 0.6;
    Block A = only(4, 2, 0.5), C = only(16, 9, 0.7);
    Block dA = zeros(4), dC = zeros(16), S = zeros(64);
    Ldistr::csyn(A.data(), dA.data(), C.data(), dC.data(), S.data(), rate);
    const double d = rate * 0.5 * 0.7;
    expect_only(S, {{41, d}}, "citrate");
    expect_only(dA, {{2, -d}}, "two-carbon");
    expect_only(dC, {{9, -d}}, "four-carbon");
}

// What one side of a reaction loses the other gains, for random blocks.
TEST(Kernels, ConserveTheMovedAmounts)
{
    std::mt19937 gen(5);
    {
        const Block H = random_block(64, gen), A = random_block(8, gen), B = random_block(8, gen);
        Block dH = zeros(64), dA = zeros(8), dB = zeros(8);
        Ldistr::aldosplit(H.data(), dH.data(), A.data(), dA.data(), B.data(), dB.data(), 0.3, 0.8);
        // Without this lower limit a kernel that moves nothing, or forward and reverse flows that
        // happen to cancel, would pass the balance checks below.
        EXPECT_GT(std::abs(sum(dH)), 1e-3);
        EXPECT_NEAR(sum(dA), -sum(dH), 1e-13);
        EXPECT_NEAR(sum(dB), -sum(dH), 1e-13);
    }
    {
        const Block F = random_block(64, gen), P = random_block(64, gen), T = random_block(8, gen),
                    G = random_block(8, gen);
        Block dF = zeros(64), dP = zeros(64), dT = zeros(8), dG = zeros(8);
        Ldistr::aldofbpfr1p(F.data(), dF.data(), P.data(), dP.data(), T.data(), dT.data(), G.data(), dG.data(), 0.3,
                            0.1);
        EXPECT_GT(std::abs(sum(dF)), 1e-3);
        EXPECT_NEAR(sum(dG), sum(dF), 1e-12);
        EXPECT_NEAR(sum(dP), -sum(dF), 1e-12);
        EXPECT_NEAR(sum(dT), -sum(dF), 1e-12);
    }
    {
        const Block A = random_block(4, gen), C = random_block(16, gen);
        Block dA = zeros(4), dC = zeros(16), S = zeros(64);
        Ldistr::csyn(A.data(), dA.data(), C.data(), dC.data(), S.data(), 0.45);
        // Summed over all 4 * 16 pairs, the products A[i] * C[j] factor into sum(A) * sum(C), so
        // the total formed is known without the index map.
        EXPECT_NEAR(sum(S), 0.45 * sum(A) * sum(C), 1e-13);
        EXPECT_NEAR(sum(dA), -sum(S), 1e-13);
        EXPECT_NEAR(sum(dC), -sum(S), 1e-13);
    }
}

// Kernels compose with the other transfers of an evaluation: they add to what
// the derivative blocks already hold.
TEST(Kernels, AddToTheDerivativeBlocks)
{
    std::mt19937 gen(9);
    const Block H = random_block(64, gen), A = random_block(8, gen), B = random_block(8, gen);
    const Block H2 = random_block(64, gen), C = random_block(16, gen), A2 = random_block(4, gen);
    const Block pre64 = random_block(64, gen), pre8 = random_block(8, gen), pre8b = random_block(8, gen),
                pre16 = random_block(16, gen), pre4 = random_block(4, gen), pre64b = random_block(64, gen);

    // fresh comes from a run on zeroed blocks and added from the same run started on pre. A kernel
    // that assigned instead of adding would return fresh where pre + fresh is wanted. The
    // tolerance allows for different rounding when terms are added to a non-zero start.
    auto check = [](const Block& fresh, const Block& pre, const Block& added, const char* what) {
        for (size_t i = 0; i < fresh.size(); i++) EXPECT_NEAR(added[i], pre[i] + fresh[i], 1e-14) << what << i;
    };
    {
        Block dH = zeros(64), dA = zeros(8), dB = zeros(8);
        Block eH = pre64, eA = pre8, eB = pre8b;
        Ldistr::aldosplit(H.data(), dH.data(), A.data(), dA.data(), B.data(), dB.data(), 0.3, 0.8);
        Ldistr::aldosplit(H.data(), eH.data(), A.data(), eA.data(), B.data(), eB.data(), 0.3, 0.8);
        check(dH, pre64, eH, "aldosplit H ");
        check(dA, pre8, eA, "aldosplit A ");
        check(dB, pre8b, eB, "aldosplit B ");
    }
    {
        Block dH = zeros(64), dT = zeros(8), eH = pre64, eT = pre8;
        Ldistr::spInvsl(H.data(), dH.data(), A.data(), dT.data(), 0.2, sum(A));
        Ldistr::spInvsl(H.data(), eH.data(), A.data(), eT.data(), 0.2, sum(A));
        check(dH, pre64, eH, "spInvsl H ");
        check(dT, pre8, eT, "spInvsl T ");
    }
    {
        Block dF = zeros(64), dP = zeros(64), dT = zeros(8), dG = zeros(8);
        Block eF = pre64, eP = pre64b, eT = pre8, eG = pre8b;
        Ldistr::aldofbpfr1p(H.data(), dF.data(), H2.data(), dP.data(), A.data(), dT.data(), B.data(), dG.data(), 0.3,
                            0.1);
        Ldistr::aldofbpfr1p(H.data(), eF.data(), H2.data(), eP.data(), A.data(), eT.data(), B.data(), eG.data(), 0.3,
                            0.1);
        check(dF, pre64, eF, "aldofbpfr1p F ");
        check(dP, pre64b, eP, "aldofbpfr1p P ");
        check(dT, pre8, eT, "aldofbpfr1p T ");
        check(dG, pre8b, eG, "aldofbpfr1p G ");
    }
    {
        Block dA = zeros(4), dC = zeros(16), S = zeros(64), eA = pre4, eC = pre16, eS = pre64;
        Ldistr::csyn(A2.data(), dA.data(), C.data(), dC.data(), S.data(), 0.5);
        Ldistr::csyn(A2.data(), eA.data(), C.data(), eC.data(), eS.data(), 0.5);
        check(dA, pre4, eA, "csyn A ");
        check(dC, pre16, eC, "csyn C ");
        check(S, pre64, eS, "csyn S ");
    }
}

// Unlabelled substrates give unlabelled products only.
TEST(Kernels, UnlabelledStaysUnlabelled)
{
    // The zeros are compared exactly, since products with a zero amount are exactly 0. Index 0
    // must differ from 0, so the check cannot pass on a kernel that did nothing.
    auto only0 = [](const Block& d, const char* what) {
        for (size_t i = 1; i < d.size(); i++) EXPECT_EQ(d[i], 0.0) << what << " index " << i;
        EXPECT_NE(d[0], 0.0) << what;
    };
    // With these amounts the forward and reverse flows do not cancel: the aldosplit hexose changes
    // by -0.3 * 1.3 + 0.1 * 0.7 * 0.4 = -0.362, and aldofbpfr1p moves 0.3 * 1.3 * 0.4 - 0.1 * 0.9
    // * 0.7 = 0.093.
    const Block H = only(64, 0, 1.3), P = only(64, 0, 0.9), A = only(8, 0, 0.7), B = only(8, 0, 0.4),
                A2 = only(4, 0, 0.6), C = only(16, 0, 0.8);
    {
        Block dH = zeros(64), dA = zeros(8), dB = zeros(8);
        Ldistr::aldosplit(H.data(), dH.data(), A.data(), dA.data(), B.data(), dB.data(), 0.3, 0.1);
        only0(dH, "aldosplit H");
        only0(dA, "aldosplit A");
        only0(dB, "aldosplit B");
    }
    {
        Block dF = zeros(64), dP = zeros(64), dT = zeros(8), dG = zeros(8);
        Ldistr::aldofbpfr1p(H.data(), dF.data(), P.data(), dP.data(), A.data(), dT.data(), B.data(), dG.data(), 0.3,
                            0.1);
        only0(dF, "aldofbpfr1p F");
        only0(dP, "aldofbpfr1p P");
        only0(dT, "aldofbpfr1p T");
        only0(dG, "aldofbpfr1p G");
    }
    {
        Block dA = zeros(4), dC = zeros(16), S = zeros(64);
        Ldistr::csyn(A2.data(), dA.data(), C.data(), dC.data(), S.data(), 0.5);
        only0(dA, "csyn A");
        only0(dC, "csyn C");
        only0(S, "csyn S");
    }
    {
        // The swap of identical unlabelled halves cancels exactly on index 0.
        Block dH = zeros(64), dT = zeros(8);
        Ldistr::spInvsl(H.data(), dH.data(), A.data(), dT.data(), 0.2, 0.7);
        // only0 does not fit this case, because it demands a non-zero entry at index 0.
        for (int i = 1; i < 64; i++) EXPECT_EQ(dH[i], 0.0) << i;
        for (int i = 1; i < 8; i++) EXPECT_EQ(dT[i], 0.0) << i;
    }
}

}  // namespace
