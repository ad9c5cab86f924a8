#pragma once

// The test program's own operator new and delete: they count the bytes in use
// and can be made to refuse large requests, as a machine short of memory does.

#include <cstddef>
#include <cstdint>

namespace spectrel2::testing {

// Bytes allocated through operator new and not yet deleted.
int64_t HeapBytesInUse();
// Requests operator new has served so far.
int64_t HeapAllocations();

// While alive, every operator new request of at least `bytes` throws
// std::bad_alloc.
class RefuseAllocationsFrom {
public:
    explicit RefuseAllocationsFrom(std::size_t bytes);
    ~RefuseAllocationsFrom();
    RefuseAllocationsFrom(const RefuseAllocationsFrom&) = delete;
    RefuseAllocationsFrom& operator=(const RefuseAllocationsFrom&) = delete;
};

}  // namespace spectrel2::testing
