// SmfSequence's life: construction, the two resets and destruction.

#include <cstdlib>

#include "common/heap.h"
#include "sequence/sequence.h"

namespace velmidi::sequence {
namespace {

constexpr std::int32_t kInitialTempoCapacity = 512;
constexpr std::int32_t kKeptTempoCapacity = 256;
constexpr TempoPoint kDefaultTempoPoint{500000, 0, 0.0};  // 120 beats per minute from tick 0

}  // namespace

SmfSequence::SmfSequence()
{
    tempoPoints = static_cast<TempoPoint*>(common::HeapAllocate(kInitialTempoCapacity * sizeof(TempoPoint)));
    if (tempoPoints == nullptr) return;  // an empty map: Load fails rather than guess
    tempoCapacity = kInitialTempoCapacity;
    tempoPoints[0] = kDefaultTempoPoint;
    tempoCount = 1;
}

SmfSequence::~SmfSequence()
{
    ResetFile();
    ResetEvents();
    std::free(tempoPoints);
}

void SmfSequence::ResetFile()
{
    if (tempoCapacity > kKeptTempoCapacity) {
        void* kept = common::HeapReallocate(tempoPoints, kKeptTempoCapacity * sizeof(TempoPoint));
        // A failed shrink keeps the larger array, which is just as good.
        if (kept != nullptr) {
            tempoPoints = static_cast<TempoPoint*>(kept);
            tempoCapacity = kKeptTempoCapacity;
        }
    }
    tempoCursor = 0;
    lastLookupTick = 0;
    timeScale = 0.0;
    if (tempoPoints != nullptr) {
        tempoPoints[0] = kDefaultTempoPoint;
        tempoCount = 1;
    }
    std::free(tracks);
    tracks = nullptr;
    scannedEvents = 0;
    trackCount = 0;
    division = 0;
    format = 0xFF;
    fileData = nullptr;
    fileSize = 0;
}

void SmfSequence::ResetEvents()
{
    if (events != nullptr) {
        // Only the blocks need freeing: the array goes as a whole. The end
        // marker and the zero slots behind it own nothing.
        for (std::int32_t i = 0; i < eventCount; ++i) {
            if (OwnsSysEx(events[i].kind)) std::free(events[i].sysEx);
        }
        std::free(events);
    }
    events = nullptr;
    eventCount = 0;
    std::free(cuts);
    cuts = nullptr;
    cutCount = 0;
    loopIndex = -1;
    loopTimeMs = -1;
    loop = SongLoop{};
    endTimeMs = 0;
    lastEventTimeMs = 0;
    fileEndMs = 0;
}

}  // namespace velmidi::sequence
