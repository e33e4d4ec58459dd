// The store of sparsity-structure orderings and the odrv_ that answers from it.
//
// A stored structure keeps the complete input of the call it was computed for
// (order, structure, size of the work space) and what DLSODES reads of its
// answer: the permutation, its inverse and the flag. The work space is the
// minimum-degree search's scratch, which DLSODES does not read afterwards, so
// a call answered from the store leaves it as it found it. A later call is
// answered only when its whole input equals a stored one.
//
// The answer is given inside ODEPACK's own call chain, so nothing here
// allocates or throws: the store is a fixed mapping made beforehand, and
// whenever it cannot serve (not mapped, lock not to be had, full) the call
// goes to ODEPACK's odrv_.
#include "ordering_cache.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>

bool ordering_cache_on = true;

namespace {

// The example's structures take about 0.5 MB each (the structure itself most
// of it); this holds over a hundred.
const std::size_t store_bytes = std::size_t(64) << 20;

struct Store {
    pthread_mutex_t lock;
    long answered;
    long computed;
    int structures;
    std::size_t used;  // bytes of the entries, from entries()
};

// One stored structure; its ints follow: ia (n + 1), ja (nnz), p (n), ip (n).
// bytes is a multiple of 8.
struct Entry {
    std::size_t bytes;
    std::uint64_t digest;
    int n, nnz, nsp, flag;
};

Store* store = nullptr;
bool unmappable = false;

unsigned char* entries() { return reinterpret_cast<unsigned char*>(store) + sizeof(Store); }
const std::size_t capacity = store_bytes - sizeof(Store);

int* ints(Entry* e) { return reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(e) + sizeof(Entry)); }

std::size_t entry_bytes(int n, int nnz)
{
    const std::size_t count = std::size_t(n) + 1 + std::size_t(nnz) + 2 * std::size_t(n);
    return (sizeof(Entry) + count * sizeof(int) + 7) / 8 * 8;
}

// A quick filter before the complete comparison.
std::uint64_t digest(const int* a, std::size_t count, std::uint64_t h)
{
    for (std::size_t i = 0; i < count; i++) {
        h ^= static_cast<std::uint32_t>(a[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

bool map_store()
{
    if (store != nullptr) return true;
    if (unmappable) return false;
    void* m = mmap(nullptr, store_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) {
        unmappable = true;
        return false;
    }
    Store* s = static_cast<Store*>(m);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int made = pthread_mutex_init(&s->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    if (made != 0) {
        munmap(m, store_bytes);
        unmappable = true;
        return false;
    }
    s->answered = s->computed = 0;
    s->structures = 0;
    s->used = 0;
    store = s;
    return true;
}

Entry* find(std::uint64_t d, int n, int nnz, int nsp, const int* ia, const int* ja)
{
    for (std::size_t at = 0; at < store->used;) {
        Entry* e = reinterpret_cast<Entry*>(entries() + at);
        if (e->digest == d && e->n == n && e->nnz == nnz && e->nsp == nsp) {
            const int* s = ints(e);
            if (std::memcmp(s, ia, sizeof(int) * (std::size_t(n) + 1)) == 0 &&
                std::memcmp(s + n + 1, ja, sizeof(int) * std::size_t(nnz)) == 0)
                return e;
        }
        at += e->bytes;
    }
    return nullptr;
}

void store_entry(std::uint64_t d, int n, int nnz, int nsp, const int* ia, const int* ja, const int* p, const int* ip,
                 int flag)
{
    const std::size_t bytes = entry_bytes(n, nnz);
    if (bytes > capacity) return;
    if (store->used + bytes > capacity) {
        store->used = 0;
        store->structures = 0;
    }
    Entry* e = reinterpret_cast<Entry*>(entries() + store->used);
    e->bytes = bytes;
    e->digest = d;
    e->n = n;
    e->nnz = nnz;
    e->nsp = nsp;
    e->flag = flag;
    int* s = ints(e);
    std::memcpy(s, ia, sizeof(int) * (std::size_t(n) + 1));
    s += n + 1;
    std::memcpy(s, ja, sizeof(int) * std::size_t(nnz));
    s += nnz;
    std::memcpy(s, p, sizeof(int) * std::size_t(n));
    s += n;
    std::memcpy(s, ip, sizeof(int) * std::size_t(n));
    // Published last: a reader sees whole entries only.
    store->used += bytes;
    store->structures++;
}

}  // namespace

// A process that died holding the lock may have been halfway through storing
// a structure: the store is then emptied.
OrderingCacheLock::OrderingCacheLock() : held(false)
{
    if (store == nullptr) return;
    const int r = pthread_mutex_lock(&store->lock);
    if (r == EOWNERDEAD) {
        store->used = 0;
        store->structures = 0;
        pthread_mutex_consistent(&store->lock);
    }
    held = r == 0 || r == EOWNERDEAD;
}

OrderingCacheLock::~OrderingCacheLock()
{
    if (held) pthread_mutex_unlock(&store->lock);
}

void ordering_cache_prepare() { map_store(); }

void ordering_cache_clear()
{
    OrderingCacheLock l;
    if (!l.held) return;
    store->used = 0;
    store->structures = 0;
}

OrderingCacheCounts ordering_cache_counts()
{
    OrderingCacheLock l;
    if (!l.held) return {0, 0, 0, 0};
    return {store->answered, store->computed, store->structures, store->used};
}

void cached_ordering(odrv_routine odepack, int* n, int* ia, int* ja, double* a, int* p, int* ip, int* nsp, int* isp,
                     int* path, int* flag)
{
    // Only the ordering alone (path 1, what DLSODES asks for) is kept; the
    // other paths also reorder the values.
    if (!ordering_cache_on || store == nullptr || *path != 1 || *n < 1 || *nsp < 0 || ia[*n] < 1) {
        odepack(n, ia, ja, a, p, ip, nsp, isp, path, flag);
        return;
    }
    const int order = *n, nnz = ia[order] - 1, space = *nsp;
    std::uint64_t d = digest(ia, std::size_t(order) + 1, 1469598103934665603ULL);
    d = digest(ja, std::size_t(nnz), d);
    d = digest(&space, 1, d);
    {
        OrderingCacheLock l;
        if (l.held) {
            if (Entry* e = find(d, order, nnz, space, ia, ja)) {
                const int* s = ints(e) + order + 1 + nnz;
                std::memcpy(p, s, sizeof(int) * std::size_t(order));
                std::memcpy(ip, s + order, sizeof(int) * std::size_t(order));
                *flag = e->flag;
                store->answered++;
                return;
            }
        }
    }

    odepack(n, ia, ja, a, p, ip, nsp, isp, path, flag);

    OrderingCacheLock l;
    if (!l.held) return;
    store->computed++;
    // Another process may have stored the same structure meanwhile.
    if (find(d, order, nnz, space, ia, ja) == nullptr) store_entry(d, order, nnz, space, ia, ja, p, ip, *flag);
}
