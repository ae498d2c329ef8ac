// Load: the container around the SMF, the header checks, the track chunks.

#include <cstdlib>
#include <cstring>

#include "common/heap.h"
#include "sequence/sequence.h"
#include "sequence/tempo_lookup.h"
#include "sequence/track_scan.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint32_t kMinimumSize = 24;
constexpr std::uint32_t kRiffSmfOffset = 20;      // "RIFF" size form "data" size
constexpr std::uint32_t kWrappedSmfOffset = 128;  // MacBinary-style header in front
constexpr std::uint32_t kWrappedMinimumSize = 140;
constexpr std::uint32_t kHeaderChunkBytes = 14;
constexpr std::uint32_t kChunkHeaderBytes = 8;

std::uint32_t ReadBE32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint16_t ReadBE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

bool HasTag(const std::uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// Where the SMF begins inside the buffer, or false for a refused container.
bool FindSmfOffset(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t* offset)
{
    if (HasTag(bytes, "MThd")) {
        *offset = 0;
    } else if (HasTag(bytes, "RIFF")) {
        if (HasTag(bytes + 8, "MIDS")) return false;  // a stream of MIDI buffers, not an SMF
        *offset = kRiffSmfOffset;
    } else if (HasTag(bytes, "RCM-") || HasTag(bytes, "COME")) {
        return false;
    } else if (size >= kWrappedMinimumSize && HasTag(bytes + kWrappedSmfOffset, "MThd")) {
        *offset = kWrappedSmfOffset;
    } else {
        return false;
    }
    return *offset + kHeaderChunkBytes <= size && HasTag(bytes + *offset, "MThd");
}

struct SmfHeader {
    std::uint16_t format;
    std::uint16_t trackCount;
    std::uint16_t division;  // ticks per quarter note, whatever its top bit says
    std::uint32_t trackSearchStart;
};

bool ReadHeader(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t offset, SmfHeader* header)
{
    const std::uint8_t* h = bytes + offset;
    header->format = ReadBE16(h + 8);
    header->trackCount = ReadBE16(h + 10);
    header->division = ReadBE16(h + 12);
    if (header->format > 2 || header->trackCount == 0 || header->division == 0) return false;
    // A longer header is skipped whole; the tracks must start inside the buffer.
    std::uint64_t search = std::uint64_t{offset} + kChunkHeaderBytes + ReadBE32(h + 4);
    if (search >= size) return false;
    header->trackSearchStart = static_cast<std::uint32_t>(search);
    return true;
}

// The first "MTrk" at or after from with a byte of data behind its chunk
// header, or size when there is none.
std::uint32_t FindTrackTag(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t from)
{
    for (std::uint32_t q = from; size - q > kChunkHeaderBytes; ++q) {
        if (bytes[q] == 'M' && HasTag(bytes + q, "MTrk")) return q;
    }
    return size;
}

}  // namespace

bool SmfSequence::Load(const std::uint8_t* bytes, std::uint32_t size)
{
    std::uint32_t offset = 0;
    SmfHeader header{};
    if (bytes == nullptr || size < kMinimumSize || !FindSmfOffset(bytes, size, &offset) ||
        !ReadHeader(bytes, size, offset, &header) || tempoPoints == nullptr) {
        return false;
    }
    auto* cursors =
        static_cast<TrackCursor*>(common::HeapAllocateZeroed(header.trackCount, sizeof(TrackCursor)));
    if (cursors == nullptr) return false;
    for (std::uint32_t i = 0; i < header.trackCount; ++i) cursors[i].port = 0xFF;

    ResetFile();
    std::uint64_t counted = 0;
    bool outOfMemory = false;
    std::uint32_t search = header.trackSearchStart;
    for (std::uint32_t i = 0; i < header.trackCount && search < size; ++i) {
        std::uint32_t q = FindTrackTag(bytes, size, search);
        if (q == size) break;  // this and every later track stay empty
        std::uint32_t start = q + kChunkHeaderBytes;
        std::uint32_t declared = ReadBE32(bytes + q + 4);
        std::uint32_t clipped = declared < size - start ? declared : size - start;
        detail::TrackScan scan = detail::PreScanTrack(*this, bytes + start, clipped);
        cursors[i].data = bytes + start;
        cursors[i].length = scan.usableLength;
        cursors[i].textEnd = scan.textEnd;
        counted += scan.events;
        outOfMemory = outOfMemory || scan.outOfMemory;
        search = start + clipped;  // behind the chunk as clipped, not as cut by the scan
    }
    detail::SortTempoPoints(*this);
    // The merge's list holds counted + 1 events; 32-bit counts bound it.
    if (outOfMemory || counted >= INT32_MAX || !detail::ReserveTempoPoint(*this)) {
        std::free(cursors);
        ResetFile();
        return false;
    }
    tracks = cursors;
    trackCount = header.trackCount;
    division = header.division;
    format = header.format;
    fileData = bytes;
    fileSize = size;
    scannedEvents = static_cast<std::int32_t>(counted);
    FinishTempoMap();
    return true;
}

}  // namespace velmidi::sequence
