#include "CxAlloc.h"

#include <sys/mman.h>
#include <unistd.h>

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
// first written; a region goes back to the system once its last room is freed.
struct Region {
    char* base;
    size_t size;
    size_t used;
    size_t live;
};

constexpr size_t kRegionSize = size_t{64} << 20;
constexpr size_t kSmallRoom = 4096;  // smaller rooms are heap blocks

std::mutex s_lock;
Region* s_current = nullptr;

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

Region* NewRegion(size_t atLeast)
{
    size_t size = kRegionSize;
    if (atLeast + sizeof(Region) + 64 > size) {
        size_t page = PageSize();
        size = (atLeast + sizeof(Region) + 64 + page - 1) / page * page;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto* r = static_cast<Region*>(p);
    r->base = static_cast<char*>(p);
    r->size = size;
    r->used = 64;  // the region's own record
    r->live = 0;
    return r;
}

void ReleaseRegion(Region* r)
{
    munmap(r->base, r->size);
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
        Region* fresh = NewRegion(need);
        if (fresh == nullptr)
            return nullptr;
        // A full region without rooms in use is given back; one with rooms stays
        // until its last room is freed.
        if (r != nullptr && r->live == 0)
            ReleaseRegion(r);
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
    if (r != s_current) {
        ReleaseRegion(r);
        return;
    }
    // The current region starts again from its beginning, its pages given back (and
    // so zero again).
    const size_t page = PageSize();
    if (r->used > page)
        madvise(r->base + page, r->used - page, MADV_DONTNEED);
    std::memset(r->base + 64, 0, page - 64);
    r->used = 64;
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
