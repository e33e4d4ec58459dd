// The nine closed-form enzyme rate laws. Each returns one unidirectional rate;
// a reversible reaction takes its reverse rate from the matching reverse law
// with the same arguments followed by the equilibrium constant. Inline: they
// are evaluated over a hundred times per right-hand-side evaluation.
#pragma once

// Michaelis-Menten.
inline double MM(double V, double Km, double S) { return V * S / (Km + S); }

// One substrate, one product, reversible.
inline double fMMrev(double S, double P, double V, double Ks, double Kp) { return V * S / (Ks * (1 + S / Ks + P / Kp)); }
// Shares its denominator with fMMrev and keeps Ks, not Kp, in front, so the two rates cancel
// exactly when P / S equals Keq. With S = 2, P = 6 and Keq = 3 the numerators are 2V and 6V / 3 =
// 2V.
inline double rMMrev(double S, double P, double V, double Ks, double Kp, double Keq)
{
    return V * P / (Keq * Ks * (1 + S / Ks + P / Kp));
}

// Ordered bi-bi.
inline double orddbibiden(double A, double B, double P, double Q, double Ka, double Kia, double Kb, double Kib,
                          double Kp, double Kip, double Kq, double Kiq)
{
    // The leading 1 keeps the sum at 1 or more for non-negative concentrations and positive
    // constants, so both ordered laws stay finite even when every concentration is 0.
    return 1 + A / Kia + A * B / (Kia * Kb) + Ka * B / (Kia * Kb) + A * B * P / (Kip * Kia * Kb) + Kq * P / (Kiq * Kp) +
           Kq * A * P / (Kia * Kiq * Kp) + Q / Kiq + Ka * B * Q / (Kia * Kb * Kiq) + P * Q / (Kiq * Kp) +
           B * P * Q / (Kib * Kiq * Kp);
}
inline double forddbibirev(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb,
                           double Kib, double Kp, double Kip, double Kq, double Kiq)
{
    // Multiplying out Kia * Kb with P = Q = 0 leaves V * A * B / (Kia * Kb + Kb * A + Ka * B + A *
    // B), which approaches V when A and B are both large.
    return V * A * B / (Kia * Kb * orddbibiden(A, B, P, Q, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq));
}
inline double rorddbibirev(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb,
                           double Kib, double Kp, double Kip, double Kq, double Kiq, double Keq)
{
    // P * Q / Keq takes the place of A * B over the same denominator, so net flux vanishes at P *
    // Q = Keq * A * B. For A = 1, B = 2, P = 3, Q = 4 and Keq = 6 both products are 2.
    return V * (P * Q / Keq) / (Kia * Kb * orddbibiden(A, B, P, Q, Ka, Kia, Kb, Kib, Kp, Kip, Kq, Kiq));
}

// Random bi-bi.
inline double bibirandomden(double A, double B, double P, double Q, double Kia, double Kb, double Kib, double Kp,
                            double Kip, double Kiq)
{
    // Either substrate has a term of its own (A / Kia, B / Kib), and no term mixes a substrate
    // with a product, unlike the ordered denominator.
    return 1 + A / Kia + A * B / (Kia * Kb) + B / Kib + P / Kip + Q / Kiq + P * Q / (Kp * Kiq);
}
inline double forbibirandom(double A, double B, double P, double Q, double V, double Kia, double Kb, double Kib,
                            double Kp, double Kip, double Kiq)
{
    return V * A * B / (Kia * Kb * bibirandomden(A, B, P, Q, Kia, Kb, Kib, Kp, Kip, Kiq));
}
inline double revbibirandom(double A, double B, double P, double Q, double V, double Kia, double Kb, double Kib,
                            double Kp, double Kip, double Kiq, double Keq)
{
    return V * (P * Q / Keq) / (Kia * Kb * bibirandomden(A, B, P, Q, Kia, Kb, Kib, Kp, Kip, Kiq));
}

// Ping-pong bi-bi (no constant term in the denominator).
inline double pingpongden(double A, double B, double P, double Q, double Ka, double Kia, double Kb, double Kp,
                          double Kip, double Kq, double Kiq)
{
    // A, B, P and Q each have a term of their own, so with positive constants one positive
    // concentration is enough for a non-zero sum. With all four at 0 the rate laws become 0 / 0,
    // which is NaN.
    return A / Kia + A * B / (Kia * Kb) + Ka * B / (Kia * Kb) + P / Kip + A * P / (Kia * Kb * Kiq) +
           Kp * Q / (Kip * Kq) + P * Q / (Kip * Kq);
}
inline double fpingpong(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb, double Kp,
                        double Kip, double Kq, double Kiq)
{
    return V * A * B / (Kia * Kb * pingpongden(A, B, P, Q, Ka, Kia, Kb, Kp, Kip, Kq, Kiq));
}
inline double rpingpong(double A, double B, double P, double Q, double V, double Ka, double Kia, double Kb, double Kp,
                        double Kip, double Kq, double Kiq, double Keq)
{
    return V * (P * Q / Keq) / (Kia * Kb * pingpongden(A, B, P, Q, Ka, Kia, Kb, Kp, Kip, Kq, Kiq));
}
