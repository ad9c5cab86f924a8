/*
 * Replaces the global operator new and delete forms defined below with ones over malloc and free
 * that keep running totals and can refuse requests by size. The new forms end in Allocate, the
 * delete forms in Free, and both work on atomics that all threads share. The pointer handed out
 * lies kHeader bytes past the one malloc returned, so only Free can give it back.
 */
#include "tests/memory/test_heap.hpp"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace spectrel2::testing {
namespace {

// Each block carries its size in front, so that delete can count it off;
// the header keeps the block's alignment that of malloc.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Constant-initialised, so allocations made by static constructors before main find them ready.
std::atomic<int64_t> bytesInUse{0};
std::atomic<int64_t> allocations{0};
std::atomic<std::size_t> refusedFrom{kNoLimit};

void* Allocate(std::size_t size) {
    // The second test keeps size + kHeader from wrapping round to a tiny malloc. A refusal leaves
    // both totals as they were.
    if (size >= refusedFrom.load() || size > kNoLimit - kHeader) throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    bytesInUse += static_cast<int64_t>(size);
    ++allocations;
    return block + kHeader;
}

void Free(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    bytesInUse -= static_cast<int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

int64_t HeapBytesInUse() { return bytesInUse.load(); }
int64_t HeapAllocations() { return allocations.load(); }

RefuseAllocationsFrom::RefuseAllocationsFrom(std::size_t bytes) { refusedFrom = bytes; }
// Sets no limit rather than the previous one, so guards must not be nested.
RefuseAllocationsFrom::~RefuseAllocationsFrom() { refusedFrom = kNoLimit; }

}  // namespace spectrel2::testing

void* operator new(std::size_t size) { return spectrel2::testing::Allocate(size); }
void* operator new[](std::size_t size) { return spectrel2::testing::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return spectrel2::testing::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { spectrel2::testing::Free(p); }
void operator delete[](void* p) noexcept { spectrel2::testing::Free(p); }
void operator delete(void* p, std::size_t) noexcept { spectrel2::testing::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { spectrel2::testing::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { spectrel2::testing::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { spectrel2::testing::Free(p); }
