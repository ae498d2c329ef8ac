#pragma once
// A stand-in for one port's decoder under the multi-port mix: a fixed
// 44100 Hz stereo format of the given sample width, and a Render that hands
// the buffer back as it found it. Test-owned: Release never deletes, it only
// counts. Fakes that play something override Render and Seek.

#include <cstdint>
#include <cstring>

#include "mox/mox.h"

namespace velmidi::testing {

class IdlePortDecoder : public mox::IMoxDecoder {
public:
    explicit IdlePortDecoder(int bits)
    {
        std::memset(&info_, 0, sizeof info_);
        info_.size = 100;
        info_.songCount = 1;
        info_.sampleRate = 44100;
        info_.channels = 2;
        info_.bitsPerSample = bits;
    }

    mox::MoxStatus QueryInterface(const mox::MoxGuid*, void**) noexcept override
    {
        return mox::E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return static_cast<std::uint32_t>(++refs); }
    std::uint32_t Release() noexcept override
    {
        ++releases;
        return static_cast<std::uint32_t>(--refs);
    }
    std::uint32_t Select(std::uint32_t, const mox::SoundInfo** out, void*, std::uint32_t) noexcept override
    {
        if (out != nullptr) *out = &info_;
        return 1;
    }
    std::uint32_t Render(void*, std::uint32_t frames) noexcept override { return frames; }
    std::uint64_t Seek(std::uint64_t, std::uint32_t) noexcept override { return 0; }
    std::int32_t Reserved(void*, void*) noexcept override { return 0; }

    int refs = 1;
    int releases = 0;

private:
    mox::SoundInfo info_;
};

}  // namespace velmidi::testing
