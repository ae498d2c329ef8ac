#pragma once
// The pre-scan of one track: how much of it the merge can read, how many
// events it holds, and its tempo changes into the sequence's map.

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

struct TrackScan {
    std::uint32_t usableLength;  // ends at an event boundary
    std::uint32_t events;        // upper bound of the events the merge takes from the track
    bool outOfMemory;            // a tempo point could not be stored
    std::uint32_t textEnd;       // behind the track's last text meta event (FF 01-0F); 0 = none
};

TrackScan PreScanTrack(SmfSequence& seq, const std::uint8_t* data, std::uint32_t length);

}  // namespace velmidi::sequence::detail
