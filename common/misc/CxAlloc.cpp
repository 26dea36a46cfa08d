#include "CxAlloc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::atomic<unsigned long> s_count{0};
std::atomic<unsigned long> s_failAt{0};

// True when this allocation is the one the test switch fails.
bool Injected()
{
    if (s_failAt.load(std::memory_order_relaxed) == 0)
        return false;
    unsigned long n = s_count.fetch_add(1) + 1;
    unsigned long at = s_failAt.load();
    return at != 0 && n == at;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRegions = false;  // the sanitizer checks plain heap blocks only
#else
constexpr bool kRegions = true;
#endif

// A room's header, just before the room: the region it was cut from (null: a heap block).
struct RoomHeader {
    struct Region* region;
    size_t size;
};
static_assert(sizeof(RoomHeader) == 16);

// A stretch of anonymous memory rooms are cut from in order. Pages are committed when
// first written. A region whose rooms are all freed is zeroed again where it was written
// and kept for the next rooms, so a reload writes pages the system has already mapped
// (first touches of fresh pages are what a load of large sparse records costs most).
struct Region {
    char* base;
    size_t size;
    size_t used;
    size_t live;
    size_t resident;  // bytes left mapped by the last Clean
    size_t idle;      // of those, bytes of pages its last rooms left zero
    uint64_t order;   // regions are taken from the pool in the order they were made
    Region* next;     // in the pool
};

static_assert(sizeof(Region) <= 64, "a region's own record fills its first 64 bytes");

constexpr size_t kRegionSize = size_t{64} << 20;
constexpr size_t kSmallRoom = 4096;  // smaller rooms are heap blocks
// Pages kept mapped in pooled regions, at most (a pooled region held rooms of a load that
// had them all in use at once, so this bounds only what several loads leave together).
constexpr size_t kPoolResident = size_t{1024} << 20;

std::mutex s_lock;
Region* s_current = nullptr;
Region* s_pool = nullptr;
size_t s_poolResident = 0;
uint64_t s_made = 0;

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

Region* NewRegion(size_t atLeast)
{
    if (atLeast + 64 <= kRegionSize && s_pool != nullptr) {
        Region* r = s_pool;
        s_pool = r->next;
        s_poolResident -= r->resident;
        r->next = nullptr;
        return r;
    }
    size_t size = kRegionSize;
    if (atLeast + 64 > size) {
        size_t page = PageSize();
        size = (atLeast + 64 + page - 1) / page * page;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* r = static_cast<Region*>(p);
    r->base = static_cast<char*>(p);
    r->size = size;
    r->used = 64;  // the region's own record
    r->live = 0;
    r->resident = 0;
    r->idle = 0;
    r->order = ++s_made;
    r->next = nullptr;
    return r;
}

void ReleaseRegion(Region* r)
{
    munmap(r->base, r->size);
}

constexpr size_t kLine = 64;

bool LineIsZero(const char* line)
{
    uint64_t any = 0;
    for (size_t i = 0; i < kLine; i += 8) {
        uint64_t w;
        std::memcpy(&w, line + i, 8);
        any |= w;
    }
    return any == 0;
}

// The offset of the first 64-byte line of a page that holds a byte other than zero; size
// when the page is zero.
size_t FirstDirtyLine(const char* page, size_t size)
{
    for (size_t at = 0; at < size; at += kLine)
        if (!LineIsZero(page + at))
            return at;
    return size;
}

// Zeroes the lines of a page that hold a byte other than zero, reading the rest only;
// false when the page was zero.
bool ClearDirtyLines(char* page, size_t size)
{
    bool dirty = false;
    for (size_t at = 0; at < size; at += kLine) {
        if (!LineIsZero(page + at)) {
            std::memset(page + at, 0, kLine);
            dirty = true;
        }
    }
    return dirty;
}

// The system's page table of this process, read to tell the pages in memory from those
// swapped out and those never written; -1 when it cannot be read.
int PageMap()
{
    static const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    return fd;
}

// Makes every room byte of a region without live rooms zero again. A page in memory is
// cleared in place and stays mapped, so the next rooms cut here find it mapped; a
// swapped-out page is given back, so it reads as zero when next touched; a page never
// written is zero already. When the page table cannot be read every page is given back.
void Clean(Region* r)
{
    const size_t page = PageSize();
    const size_t end = (r->used + page - 1) / page * page;
    std::memset(r->base + 64, 0, std::min(r->used, page) - 64);
    size_t resident = page;
    size_t idle = 0;
    constexpr size_t kBatch = 2048;  // pages read per call
    uint64_t entry[kBatch];
    for (size_t from = page; from < end; from += kBatch * page) {
        const size_t pages = std::min(end - from, kBatch * page) / page;
        const auto at = static_cast<off_t>(reinterpret_cast<uintptr_t>(r->base + from) / page * sizeof(uint64_t));
        const ssize_t want = static_cast<ssize_t>(pages * sizeof(uint64_t));
        if (PageMap() < 0 || pread(PageMap(), entry, static_cast<size_t>(want), at) != want) {
            madvise(r->base + from, pages * page, MADV_DONTNEED);
            continue;
        }
        for (size_t i = 0; i < pages; ++i) {
            constexpr uint64_t kPresent = uint64_t{1} << 63;
            constexpr uint64_t kSwapped = uint64_t{1} << 62;
            constexpr uint64_t kOwn = uint64_t{1} << 56;  // mapped by this process alone
            char* p = r->base + from + i * page;
            if ((entry[i] & kPresent) != 0) {
                // A page of this process alone is cleared from its first written line on;
                // a shared one may be the system's zero page, which only a write to a
                // line that is not zero may copy.
                const bool own = (entry[i] & kOwn) != 0;
                const size_t first = own ? FirstDirtyLine(p, page) : 0;
                if (own && first < page)
                    std::memset(p + first, 0, page - first);
                if (own ? first < page : ClearDirtyLines(p, page)) {
                    resident += page;
                } else if (own) {
                    resident += page;
                    idle += page;
                }
                // A shared page left zero is the system's zero page, which a read of a page
                // never written maps (or, for now, one shared with a child process): it
                // holds no memory of this process and counts as never written.
            } else if ((entry[i] & kSwapped) != 0) {
                madvise(p, page, MADV_DONTNEED);
            }
        }
    }
    r->used = 64;
    r->resident = resident;
    r->idle = idle;
}

// Gives back every page of a region just cleaned but its first, in one call, so that it
// keeps nothing of loads before. Giving back only the pages its last rooms left zero
// would take a call for each stretch between two pages they wrote: thousands in a region
// whose records lie between those of another kind, each call a flush of the page tables
// that a loaded machine makes slow, where the next load pays one first touch for each
// page it writes again.
void Trim(Region* r)
{
    const size_t page = PageSize();
    madvise(r->base + page, r->size - page, MADV_DONTNEED);
    r->resident = page;
    r->idle = 0;
}

// Hands back the pooled region made last when it was made after order; false when there
// is none.
bool DropLastPooledAfter(uint64_t order)
{
    Region** at = &s_pool;
    if (*at == nullptr)
        return false;
    while ((*at)->next != nullptr)
        at = &(*at)->next;
    Region* last = *at;
    if (last->order < order)
        return false;
    *at = nullptr;
    s_poolResident -= last->resident;
    ReleaseRegion(last);
    return true;
}

// A region whose last room was freed: cleaned and pooled when it has the pool's size and
// the pool has room for its pages (trimmed to what its last rooms used when it has not),
// else given back.
void Retire(Region* r)
{
    if (r->size == kRegionSize) {
        Clean(r);
        // Pages a few rooms wrote only zeros to are kept; a region that held rooms of
        // another kind before, whose pages its last rooms left zero in great numbers,
        // keeps none.
        if (r->idle * 4 > r->resident)
            Trim(r);
        // Loads take regions from the lowest order up: when the pool is full, regions
        // made later than this one give way to it.
        while (s_poolResident + r->resident > kPoolResident && DropLastPooledAfter(r->order)) {
        }
        if (s_poolResident + r->resident <= kPoolResident) {
            // Kept in the order made, so that a load repeated cuts each room from the
            // region and place it had before, where its pages are already mapped.
            s_poolResident += r->resident;
            Region** at = &s_pool;
            while (*at != nullptr && (*at)->order < r->order)
                at = &(*at)->next;
            r->next = *at;
            *at = r;
            return;
        }
    }
    ReleaseRegion(r);
}

}  // namespace

void* CxAlloc(size_t size)
{
    if (Injected())
        return nullptr;
    return std::malloc(size);
}

void* CxAllocRoom(size_t size)
{
    if (Injected())
        return nullptr;
    if (size > SIZE_MAX / 2)
        return nullptr;
    if (!kRegions || size < kSmallRoom) {
        auto* h = static_cast<RoomHeader*>(std::calloc(1, sizeof(RoomHeader) + size));
        if (h == nullptr)
            return nullptr;
        h->region = nullptr;
        h->size = size;
        return h + 1;
    }
    const size_t need = (sizeof(RoomHeader) + size + 15) & ~size_t{15};
    std::lock_guard<std::mutex> guard(s_lock);
    Region* r = s_current;
    if (r == nullptr || r->size - r->used < need) {
        // A full region has rooms in use (an empty one is retired as its last room is
        // freed) and stays until the last of them is freed.
        Region* fresh = NewRegion(need);
        if (fresh == nullptr)
            return nullptr;
        s_current = r = fresh;
    }
    auto* h = reinterpret_cast<RoomHeader*>(r->base + r->used);
    r->used += need;
    ++r->live;
    h->region = r;
    h->size = size;
    return h + 1;
}

void CxFreeRoom(void* room)
{
    if (room == nullptr)
        return;
    RoomHeader* h = static_cast<RoomHeader*>(room) - 1;
    Region* r = h->region;
    if (r == nullptr) {
        std::free(h);
        return;
    }
    std::lock_guard<std::mutex> guard(s_lock);
    if (--r->live != 0)
        return;
    if (r == s_current)
        s_current = nullptr;
    Retire(r);
}

void CxAllocFailAt(unsigned long n)
{
    s_count.store(0);
    s_failAt.store(n);
}

unsigned long CxAllocCount()
{
    return s_count.load();
}
