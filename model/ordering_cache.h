// Orderings of the Jacobian's sparsity structure, kept for reuse by later
// solver calls.
//
// Every solver call starts DLSODES afresh, and DLSODES orders the sparsity
// structure it has just found (minimum degree, ODEPACK's odrv_) before its
// symbolic factorisation. The ordering depends on the structure alone, and the
// solver calls of an evaluation meet only a few distinct structures, which
// later evaluations meet again. The solver bridge therefore takes ODEPACK's
// calls of odrv_ and answers a structure seen before with what ODEPACK's own
// odrv_ wrote for it; a new one goes to ODEPACK's odrv_ and its answer is
// stored.
//
// The store is shared by the processes that run experiments at the same time
// (it is mapped before they start), so an ordering found by any of them serves
// all. It holds a bounded number of bytes; when a new structure does not fit,
// the stored ones are dropped. What it keeps of an answer is what DLSODES
// reads of it: the permutation, its inverse and the flag.
#pragma once

#include <cstddef>

// Off: every call goes to ODEPACK's odrv_ and nothing is stored (the
// comparisons of the tests and the benchmark).
extern bool ordering_cache_on;

// Maps the shared store when it is not mapped yet. Call it before starting the
// processes that are to share it. Until it is mapped, every ordering is
// computed by ODEPACK (the ordering routine maps nothing itself: it runs
// inside ODEPACK's call chain).
void ordering_cache_prepare();

// Holds the store's lock, shared by the processes, while it lives; held is
// false when the store is not mapped or the lock cannot be had. When the
// process that held it last died holding it, the store is emptied first.
class OrderingCacheLock {
public:
    OrderingCacheLock();
    ~OrderingCacheLock();
    OrderingCacheLock(const OrderingCacheLock&) = delete;
    OrderingCacheLock& operator=(const OrderingCacheLock&) = delete;
    bool held;
};

// Drops every stored ordering (the counts below are kept).
void ordering_cache_clear();

struct OrderingCacheCounts {
    long answered;   // calls answered from the store
    long computed;   // calls that ODEPACK's odrv_ answered
    int structures;  // structures held
    std::size_t bytes;
};
// Counts over every process sharing the store.
OrderingCacheCounts ordering_cache_counts();

// ODEPACK's ordering routine: n, the structure ia/ja (1-based), the values a
// (not read when only the ordering is asked for), the permutation p and its
// inverse ip, the integer work space isp of nsp entries, the path (1: the
// ordering only) and flag (0 on success). Every argument by reference.
typedef void (*odrv_routine)(int* n, int* ia, int* ja, double* a, int* p, int* ip, int* nsp, int* isp, int* path,
                             int* flag);

// One ordering call of the solver: answered from the store when its whole
// input is stored, otherwise by odepack, whose answer is then stored. It
// allocates nothing and throws nothing.
void cached_ordering(odrv_routine odepack, int* n, int* ia, int* ja, double* a, int* p, int* ip, int* nsp, int* isp,
                     int* path, int* flag);
