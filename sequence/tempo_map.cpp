// The tempo map: points sorted by tick, elapsed sums, the lookup with its cursor.

#include <cstdlib>
#include <cstring>

#include "sequence/sequence.h"
#include "sequence/tempo_lookup.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint32_t kDefaultDivision = 48;
// 4294967295 x 65535 x 1000 as the nearest double: beyond any real elapsed sum.
constexpr std::uint64_t kSentinelElapsedBits = 0x438F3FE0BFE0C01Full;

}  // namespace

namespace detail {

bool ReserveTempoPoint(SmfSequence& seq)
{
    if (seq.tempoCount < seq.tempoCapacity) return true;
    std::size_t grown = static_cast<std::size_t>(seq.tempoCapacity) + kTempoGrowth;
    void* points = std::realloc(seq.tempoPoints, grown * sizeof(TempoPoint));
    if (points == nullptr) return false;
    seq.tempoPoints = static_cast<TempoPoint*>(points);
    seq.tempoCapacity = static_cast<std::int32_t>(grown);
    return true;
}

}  // namespace detail

void SmfSequence::AddTempoPoint(std::uint32_t tempo, std::uint32_t tick)
{
    if (tempoCount < 1 || !detail::ReserveTempoPoint(*this)) return;
    std::int32_t k = tempoCount - 1;
    while (k > 0 && tempoPoints[k].tick > tick) --k;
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
