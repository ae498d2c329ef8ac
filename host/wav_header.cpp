// WAV headers, little-endian as RIFF is.
#include "host/wav_header.h"

namespace velmidi::host {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;

// Byte by byte: GCC 12 takes a ranged insert here for an overflow.
void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void PutLE16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLE32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    PutLE16(out, value & 0xFFFF);
    PutLE16(out, value >> 16);
}

// One INFO entry: the text and its zero, padded to an even size as RIFF chunks are.
void PutInfoEntry(std::vector<std::uint8_t>& out, const char* tag, const std::string& text)
{
    if (text.empty()) return;
    PutTag(out, tag);
    PutLE32(out, static_cast<std::uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if (out.size() % 2 != 0) out.push_back(0);
}

std::vector<std::uint8_t> InfoList(const WavInfo& info)
{
    std::vector<std::uint8_t> entries;
    PutInfoEntry(entries, "INAM", info.title);
    PutInfoEntry(entries, "ICOP", info.copyright);
    PutInfoEntry(entries, "ICMT", info.comment);
    PutInfoEntry(entries, "ISFT", info.software);
    if (entries.empty()) return entries;
    std::vector<std::uint8_t> list;
    PutTag(list, "LIST");
    PutLE32(list, static_cast<std::uint32_t>(4 + entries.size()));
    PutTag(list, "INFO");
    list.insert(list.end(), entries.begin(), entries.end());
    return list;
}

}  // namespace

std::vector<std::uint8_t> WavHeader(const WavLayout& layout, std::uint64_t frames, const WavInfo& info)
{
    const std::vector<std::uint8_t> list = InfoList(info);
    const std::uint32_t blockAlign = layout.channels * (layout.bitsPerSample / 8u);
    const bool unknown = frames == kUnknownFrames;
    const std::uint64_t dataBytes = unknown ? kUnknownDataBytes : frames * blockAlign;
    // Integer PCM needs no extension; a float format chunk carries an empty one.
    const std::uint32_t fmtBytes = layout.floating ? 18 : 16;
    const std::uint32_t factBytes = layout.floating ? 12 : 0;
    const std::uint64_t riffBytes = 4 + 8 + fmtBytes + factBytes + list.size() + 8 + dataBytes;
    // Past 4 GB the sizes cannot be told; they say "unknown" as a stream's do.
    const bool fits = riffBytes <= 0xFFFFFFFFu;
    const std::uint64_t frameCount = unknown || !fits ? kUnknownDataBytes / blockAlign : frames;

    std::vector<std::uint8_t> out;
    out.reserve(80 + list.size());  // room for the whole header, RIFF to the data chunk's size
    PutTag(out, "RIFF");
    PutLE32(out, static_cast<std::uint32_t>(fits ? riffBytes : riffBytes - dataBytes + kUnknownDataBytes));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLE32(out, fmtBytes);
    PutLE16(out, layout.floating ? kFormatIeeeFloat : kFormatPcm);
    PutLE16(out, layout.channels);
    PutLE32(out, layout.sampleRate);
    PutLE32(out, layout.sampleRate * blockAlign);
    PutLE16(out, blockAlign);
    PutLE16(out, layout.bitsPerSample);
    if (layout.floating) {
        PutLE16(out, 0);
        PutTag(out, "fact");
        PutLE32(out, 4);
        PutLE32(out, static_cast<std::uint32_t>(frameCount));
    }
    out.insert(out.end(), list.begin(), list.end());
    PutTag(out, "data");
    PutLE32(out, fits ? static_cast<std::uint32_t>(dataBytes) : kUnknownDataBytes);
    return out;
}

}  // namespace velmidi::host
