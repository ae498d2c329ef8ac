// Replaces the C allocator's entry points with counting forwards to glibc's
// own implementation. Sizes are the usable sizes glibc reports, so a block
// allocated through an entry point that is not replaced (memalign and
// friends) and freed here only makes the count a little low, never wrong by
// much: the plug-in code uses malloc, calloc, realloc and free alone.

#include "heap_meter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
std::size_t malloc_usable_size(void* block) noexcept;
}

namespace {

std::atomic<std::ptrdiff_t> heldBytes{0};
std::atomic<std::ptrdiff_t> peakBytes{0};
std::atomic<std::ptrdiff_t> startBytes{0};

void Held(std::ptrdiff_t change)
{
    std::ptrdiff_t now = heldBytes.fetch_add(change, std::memory_order_relaxed) + change;
    std::ptrdiff_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

std::ptrdiff_t Usable(void* block)
{
    return block ? static_cast<std::ptrdiff_t>(malloc_usable_size(block)) : 0;
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept
{
    void* block = __libc_malloc(size);
    Held(Usable(block));
    return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    void* block = __libc_calloc(count, size);
    Held(Usable(block));
    return block;
}

extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    std::ptrdiff_t before = Usable(block);
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) Held(Usable(moved) - before);
    return moved;
}

extern "C" void free(void* block) noexcept
{
    Held(-Usable(block));
    __libc_free(block);
}

namespace velmidi::bench {

void StartHeapPeak()
{
    std::ptrdiff_t now = heldBytes.load(std::memory_order_relaxed);
    startBytes.store(now, std::memory_order_relaxed);
    peakBytes.store(now, std::memory_order_relaxed);
}

std::size_t HeapPeakBytes()
{
    std::ptrdiff_t peak =
        peakBytes.load(std::memory_order_relaxed) - startBytes.load(std::memory_order_relaxed);
    return peak > 0 ? static_cast<std::size_t>(peak) : 0;
}

}  // namespace velmidi::bench
