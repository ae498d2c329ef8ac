// The tempo map: points sorted by tick, elapsed sums, the lookup with its cursor.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/heap.h"
#include "sequence/sequence.h"
#include "sequence/tempo_lookup.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint32_t kDefaultDivision = 48;
// 4294967295 x 65535 x 1000 as the nearest double: beyond any real elapsed sum.
constexpr std::uint64_t kSentinelElapsedBits = 0x438F3FE0BFE0C01Full;

bool TickBefore(const TempoPoint& a, const TempoPoint& b)
{
    return a.tick < b.tick;
}

// Where the run of points with ticks that never decrease ends, given that
// it reaches at least to `known` (one past a point inside it).
std::int32_t RunEnd(const TempoPoint* points, std::int32_t known, std::int32_t count)
{
    std::int32_t k = known;
    while (k < count && points[k - 1].tick <= points[k].tick) ++k;
    return k;
}

// Merges the neighbouring runs [start, middle) and [middle, end) in place.
// Points of the first run go first among equal ticks. Only the points that
// change place are moved: the shorter run's share of them goes to spare,
// which holds half the map, and the merge fills in from the side it freed.
void MergeNeighbours(TempoPoint* points, std::int32_t start, std::int32_t middle, std::int32_t end,
                     TempoPoint* spare)
{
    TempoPoint* first = std::upper_bound(points + start, points + middle, points[middle], TickBefore);
    TempoPoint* last = std::lower_bound(points + middle, points + end, points[middle - 1], TickBefore);
    TempoPoint* split = points + middle;
    if (first == split || split == last) return;
    if (split - first <= last - split) {
        const std::size_t n = static_cast<std::size_t>(split - first);
        std::memcpy(spare, first, n * sizeof(TempoPoint));
        const TempoPoint* left = spare;
        const TempoPoint* leftEnd = spare + n;
        const TempoPoint* right = split;
        TempoPoint* out = first;
        while (left < leftEnd && right < last) *out++ = right->tick < left->tick ? *right++ : *left++;
        while (left < leftEnd) *out++ = *left++;
    } else {
        const std::size_t n = static_cast<std::size_t>(last - split);
        std::memcpy(spare, split, n * sizeof(TempoPoint));
        const TempoPoint* left = split;
        const TempoPoint* right = spare + n;
        TempoPoint* out = last;
        while (left > first && right > spare) *--out = right[-1].tick < left[-1].tick ? *--left : *--right;
        while (right > spare) *--out = *--right;
    }
}

// Merges neighbouring runs two by two, pass after pass, until one is left:
// O(n log r) for n points in r runs, and one pass when a second track's
// changes go among the first's. firstEnd: where the first run ends.
void MergeRuns(TempoPoint* points, std::int32_t count, std::int32_t firstEnd, TempoPoint* spare)
{
    while (firstEnd < count) {
        std::int32_t start = 0;
        std::int32_t middle = firstEnd;
        std::int32_t firstMerged = 0;
        while (middle < count) {
            const std::int32_t end = RunEnd(points, middle + 1, count);
            MergeNeighbours(points, start, middle, end, spare);
            if (start == 0) firstMerged = end;
            start = end;
            middle = start < count ? RunEnd(points, start + 1, count) : count;
        }
        // The first pair is one run now, which may go on into the next.
        firstEnd = RunEnd(points, firstMerged, count);
    }
}

}  // namespace

namespace detail {

bool ReserveTempoPoint(SmfSequence& seq)
{
    if (seq.tempoCount < seq.tempoCapacity) return true;
    // By half again, so that a map of n points is copied O(n) times in all.
    const auto capacity = static_cast<std::size_t>(seq.tempoCapacity);
    std::size_t grown = capacity + std::max<std::size_t>(kTempoGrowth, capacity / 2);
    if (grown > INT32_MAX) return false;
    void* points = common::HeapReallocate(seq.tempoPoints, grown * sizeof(TempoPoint));
    if (points == nullptr) return false;
    seq.tempoPoints = static_cast<TempoPoint*>(points);
    seq.tempoCapacity = static_cast<std::int32_t>(grown);
    return true;
}

void SortTempoPoints(SmfSequence& seq)
{
    const std::int32_t count = seq.tempoCount;
    if (count < 2) return;
    const std::int32_t firstEnd = RunEnd(seq.tempoPoints, 1, count);
    if (firstEnd < count) {
        // Stable throughout, so that points on one tick stay in the order
        // they were met and the one met last keeps the tick, as one insertion
        // after another would have it.
        auto* spare = static_cast<TempoPoint*>(
            common::HeapAllocate(static_cast<std::size_t>(count / 2) * sizeof(TempoPoint)));
        if (spare != nullptr) {
            MergeRuns(seq.tempoPoints, count, firstEnd, spare);
            std::free(spare);
        } else {
            std::stable_sort(seq.tempoPoints, seq.tempoPoints + count, TickBefore);
        }
    }
    TempoPoint* points = seq.tempoPoints;
    std::int32_t kept = 1;
    for (std::int32_t i = 1; i < count; ++i) {
        if (points[i].tick == points[kept - 1].tick) {
            points[kept - 1].tempo = points[i].tempo;
        } else {
            points[kept++] = points[i];
        }
    }
    seq.tempoCount = kept;
}

}  // namespace detail

void SmfSequence::AddTempoPoint(std::uint32_t tempo, std::uint32_t tick)
{
    if (tempoCount < 1 || !detail::ReserveTempoPoint(*this)) return;
    // The last point at or before tick; the first point stands at tick 0.
    const TempoPoint* after =
        std::upper_bound(tempoPoints, tempoPoints + tempoCount, tick,
                         [](std::uint32_t t, const TempoPoint& p) { return t < p.tick; });
    const auto k = static_cast<std::int32_t>(std::max<std::ptrdiff_t>(after - tempoPoints - 1, 0));
    if (tempoPoints[k].tick == tick) {
        tempoPoints[k].tempo = tempo;  // the tempo entered last wins on its tick
        return;
    }
    std::int32_t at = k + 1;
    std::memmove(tempoPoints + at + 1, tempoPoints + at,
                 static_cast<std::size_t>(tempoCount - at) * sizeof(TempoPoint));
    tempoPoints[at] = TempoPoint{tempo, tick, 0.0};
    ++tempoCount;
}

void SmfSequence::FinishTempoMap()
{
    if (division == 0) division = kDefaultDivision;
    timeScale = 1.0 / (division * 1000.0);
    if (tempoCount < 1) return;
    double sum = 0.0;
    for (std::int32_t k = 1; k < tempoCount; ++k) {
        std::uint32_t ticks = tempoPoints[k].tick - tempoPoints[k - 1].tick;
        sum += static_cast<double>(ticks) * static_cast<double>(tempoPoints[k - 1].tempo);
        tempoPoints[k].elapsed = sum;
    }
    if (!detail::ReserveTempoPoint(*this)) return;
    double sentinelElapsed;
    std::memcpy(&sentinelElapsed, &kSentinelElapsedBits, sizeof sentinelElapsed);
    tempoPoints[tempoCount] =
        TempoPoint{tempoPoints[tempoCount - 1].tempo, detail::kSentinelTick, sentinelElapsed};
    ++tempoCount;
}

std::int32_t SmfSequence::TimeAtTick(std::uint32_t tick)
{
    std::int64_t ms =
        detail::TimeAtTickWide(tempoPoints, tempoCount, &tempoCursor, &lastLookupTick, timeScale, tick);
    // The low 32 bits, taken on an integer so that no conversion overflows.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

}  // namespace velmidi::sequence
