// The heap blocks of records, items and list nodes: plain blocks that report a failed
// allocation as null, and zeroed "rooms" for the large fixed-size records whose unused
// room is never touched (so it costs address space, not memory).
#pragma once

#include <cstddef>

// A malloc() block (free it with free()); null when no memory could be had.
void* CxAlloc(size_t size);

// A zeroed block, freed only with CxFreeRoom. Large rooms come from memory that the
// system commits page by page when first written, so the pages a record never uses stay
// unused.
void* CxAllocRoom(size_t size);
void CxFreeRoom(void* room);

// Test switch: the nth allocation through CxAlloc or CxAllocRoom from now on fails
// (1: the next one); 0 turns it off. The count of allocations made since the call, while
// the switch is on, is what CxAllocCount gives.
void CxAllocFailAt(unsigned long n);
unsigned long CxAllocCount();
