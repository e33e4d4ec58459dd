// Positions of the 138 reactions in flx, fluxes, revlist, sub, prod and Parray::namef.
// The pyruvate exchange pair and the transketolase and transaldolase transfer
// fluxes without a name are used by number.
#pragma once

// Gives reactions fixed integer indices, so that a rate, its reversibility entry and its substrate
// and product rows are all found at the same position. The numbers run from 0 to 137, and nflx
// closes the list as the array length. Many reversible reactions occupy two neighbouring slots,
// forward first. Because pentosetransfer addresses its rates by literal number, renumbering means
// changing that code and the tables together.
const int aatc_f = 0;
const int aatc_r = 1;
const int aatm_f = 2;
const int aatm_r = 3;
const int faco = 4;
const int raco = 5;
const int acoacar = 6;
const int adk_f = 7;
const int adk_r = 8;
const int aldo0 = 9;
const int aldo1 = 10;
const int aldo2 = 11;
const int aldo3 = 12;
const int aldo4 = 13;
const int aldo5 = 14;
const int aldo6 = 15;
const int aldo7 = 16;
const int aspglumtrans_f = 17;
const int aspglumtrans_r = 18;
const int atpase = 19;
const int atpmtrans_f = 20;
const int atpmtrans_r = 21;
const int box = 22;
const int citly_f = 23;
const int citly_r = 24;
const int citmtr_f = 25;
const int citmtr_r = 26;
const int cmdh_f = 27;
const int cmdh_r = 28;
const int cndk1_f = 29;
const int cndk1_r = 30;
const int cndk2_f = 31;
const int cndk2_r = 32;
const int coqhoxi = 33;
const int cs$ = 34;
const int dic_f = 35;
const int dic_r = 36;
const int enof = 37;
const int enor = 38;
const int fasyn = 39;
// The two numbered variants alternate with their pfb2 partners, so fbasel1 and fbasel2 are two
// apart (40 and 42), not adjacent. The pfk entries at 93 to 96 follow the same pattern.
const int fbasel1 = 40;
const int pfb2_1 = 41;
const int fbasel2 = 42;
const int pfb2_2 = 43;
const int fh_f = 44;
const int fh_r = 45;
const int fruhk = 46;
const int fruupt_f = 47;
const int fruupt_r = 48;
const int g6phb1 = 49;
const int g6phb2 = 50;
const int g6pdh = 51;
const int gapdhf = 52;
const int gapdhr = 53;
const int gk1 = 54;
const int gk2 = 55;
const int glcuptakef = 56;
const int glcuptaker = 57;
const int gluupt_f = 58;
const int gluupt_r = 59;
const int glyc3pcdh_f = 60;
const int glyc3pcdh_r = 61;
const int glyc3pmdh = 62;
const int gp_f = 63;
const int gpif = 64;
const int gpir = 65;
const int gpif2 = 66;
const int gpir2 = 67;
const int gs = 68;
const int idh_f = 69;
const int idh_r = 70;
const int kdh_f = 71;
const int kdh_r = 72;
const int lacupt_f = 73;
const int lacupt_r = 74;
const int fldh = 75;
const int rldh = 76;
const int malic_f = 77;
const int malic_r = 78;
const int malkgmtrans_f = 79;
const int malkgmtrans_r = 80;
const int mmdh_f = 81;
const int mmdh_r = 82;
const int mndk_f = 83;
const int mndk_r = 84;
const int mpyrtrf = 85;
const int mpyrtrr = 86;
const int nadhdh = 87;
const int pc_f = 88;
const int pc_r = 89;
const int pdhl = 90;
const int cpepck_f = 91;
const int cpepck_r = 92;
const int pfkl1 = 93;
const int pfk2_1 = 94;
const int pfkl2 = 95;
const int pfk2_2 = 96;
const int pgkf = 97;
const int pgkr = 98;
const int pglm_f = 99;
const int pglm_r = 100;
const int pgmf = 101;
const int pgmr = 102;
const int pgndh_f = 103;
const int pimtr = 104;
const int piuptake = 105;
// 106: no name
// 107: no name
const int pkl = 108;
const int ppase = 109;
const int rpi_f = 110;
const int rpi_r = 111;
const int rul5pepi_f = 112;
const int rul5pepi_r = 113;
const int scs_f = 114;
const int scs_r = 115;
const int sdh_f = 116;
const int sdh_r = 117;
// Start of the transaldolase block 118 to 121, read by pentosetransfer: 118 and 119 are a forward
// and reverse pair, 120 and 121 the exchanges.
const int transaldo1 = 118;
// 119: no name
// 120: no name
// 121: no name
const int timf = 122;
const int timr = 123;
// Start of the transketolase block 124 to 132: three forward and reverse pairs up to 129, then
// three exchanges. Slots 122 and 123 separate it from the transaldolase block, so the two cannot
// be looped over as one range.
const int tk1 = 124;
// 125: no name
// 126: no name
// 127: no name
// 128: no name
// 129: no name
// 130: no name
// 131: no name
// 132: no name
const int transa_f = 133;
const int transa_r = 134;
const int trik = 135;
const int ugt_f = 136;
const int ugt_r = 137;
// One past the last index, 137 + 1. It sizes the tables in SolverInputs, so a new reaction must
// raise it.
const int nflx = 138;
