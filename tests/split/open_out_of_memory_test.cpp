// Memory that runs out anywhere in Open: each heap block and each object an
// Open takes is made to fail in turn, the first, the second, and so on, until
// an Open asks for no more than the one made to fail. Every such Open either fails as
// an Open fails (0, no decoder) or hands out a decoder that plays what its
// renderers deliver, and none leaves a process, a descriptor, a temporary
// file or a reference behind; the sanitizers' leak check sees every block
// freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "common/heap.h"
#include "common/heap_test_seam.h"
#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "integration/timed_song.h"
#include "mox/mox.h"
#include "mox/velmidi.h"
#include "support/faulty_streams.h"
#include "support/process_census.h"
#include "support/program_link.h"
#include "support/scratch_folder.h"

// The plug-in makes its objects with new (std::nothrow), and nothing else in
// this program does: each one here first asks the plug-in's heap for a probe
// block, so that it is counted and failed with the plug-in's blocks. The
// object itself comes from the ordinary new, to be deleted as usual.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    void* probe = velmidi::common::HeapAllocate(1);
    if (probe == nullptr) return nullptr;
    std::free(probe);
    try {
        return ::operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" velmidi::mox::MoxStatus mox_CreateInstance(const velmidi::mox::MoxGuid* iid, void** out,
                                                      velmidi::mox::IUnknown* host) noexcept;

namespace velmidi::testing {
namespace {

constexpr std::uint64_t kMostBlocks = 100000;  // an Open that asks for more is a fault of its own

struct Case {
    const char* name;
    Bytes song;
    const char* loopCount;  // the LoopCount setting
    bool twoPatterns;       // when nothing fails the stream is two patterns mixed, then silence
};

std::vector<Case> Cases()
{
    // Port 0 resets the song before its first note, so port 1 receives a
    // copy of the reset, and port 0 one of port 1's master volume. The notes
    // start at once: no leading silence is owed.
    const Bytes masterVolume = SysEx(Raw({0x7F, 0x7F, 0x04, 0x01, 0x00, 0x60, 0xF7}));
    std::vector<TimedEvent> port0 = OrganNote(0, 600);
    port0.insert(port0.begin(), {0, SysEx(GsResetMessage())});
    std::vector<TimedEvent> port1 = OrganNote(0, 700, 62);
    port1.insert(port1.begin(), {0, masterVolume});
    std::vector<TimedEvent> looped = port1;
    looped.insert(looped.end() - 1, {10, Text(6, "loopStart")});
    looped.push_back({800, Text(6, "loopEnd")});
    // Six hundred tempo changes grow the tempo map; a stray status byte cuts
    // port 1's track, which the merge records.
    Bytes tempos;
    for (std::uint32_t i = 0; i < 600; ++i) tempos = Concat({tempos, Delta(1), Tempo(1000000 - i % 2)});
    SmfBuilder many(1, 1000);
    many.Track(Concat({tempos, Delta(0), EndOfTrack()}));
    many.Track(PortTrack(0, port0));
    many.Track(Concat({Delta(0), Port(1), Delta(0), masterVolume, Delta(0), NoteOn(0, 62, 100), Delta(700),
                       NoteOff(0, 62), Delta(0), Raw({0xF4, 0x00}), Delta(100), NoteOn(0, 64, 100)}));
    std::vector<TimedEvent> direct = OrganNote(0, 700);
    direct.insert(direct.begin(), {0, SysEx(GsResetMessage())});
    return {
        {"two ports", SongOf({PortTrack(0, port0), PortTrack(1, port1)}), "0", true},
        {"two ports, the loop played twice", SongOf({PortTrack(0, port0), PortTrack(1, looped)}), "2", false},
        {"two ports, a long tempo map and a cut track", many.Build(), "0", false},
        {"one port after a reset, played directly", SongOf({PortTrack(0, direct)}), "0", false},
    };
}

std::uint32_t RefCount(mox::IUnknown& object)
{
    object.AddRef();
    return object.Release();
}

class OpenOutOfMemory : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.Path().empty());
        std::filesystem::create_directories(Tmp());
        // Before the plug-in's first use: TempFolder reads $TMPDIR.
        const char* tmpdir = std::getenv("TMPDIR");
        if (tmpdir != nullptr) oldTmpdir_ = tmpdir;
        ASSERT_EQ(setenv("TMPDIR", Tmp().c_str(), 1), 0);
        store_.Override("TimidiCPPath", LinkProgram(VELMIDI_FAULTY_RENDERER, folder_.Path() / "pattern.exe"));
        store_.Override("MultiportMode", "0");
        void* module = nullptr;
        ASSERT_EQ(mox_CreateInstance(&mox::kIidIMoxDecoderModule, &module, &services_), mox::S_OK);
        module_ = static_cast<mox::IMoxDecoderModule*>(module);
        requested_.size = sizeof requested_;
        LeakCheckedTest::SetUp();
    }

    void TearDown() override
    {
        common::test::FailHeapBlock(0);
        LeakCheckedTest::TearDown();
        if (module_ != nullptr) module_->Release();
        // The next test's folder is made where this one's was.
        if (oldTmpdir_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        }
    }

    std::filesystem::path Tmp() const { return folder_.Path() / "tmp"; }

    bool TempFilesLeft() const { return !std::filesystem::is_empty(Tmp()); }

    // Everything the decoder plays, as doubles; its format decides the samples.
    static std::vector<double> RenderAll(mox::IMoxDecoder* decoder)
    {
        const mox::SoundInfo* info = nullptr;
        std::vector<double> stream;
        if (decoder->Select(1, &info, nullptr, 0) == 0 || info == nullptr) return stream;
        const bool mixed = info->bitsPerSample == -64;
        std::vector<std::uint8_t> piece(2048 * 2 * sizeof(double));
        while (stream.size() < 10 * kPatternBytes) {
            const std::uint32_t frames = decoder->Render(piece.data(), 2048);
            if (frames == 0) break;
            for (std::uint32_t i = 0; i < frames * 2; ++i) {
                if (mixed) {
                    double sample;
                    std::memcpy(&sample, piece.data() + i * sizeof sample, sizeof sample);
                    stream.push_back(sample);
                } else {
                    std::int16_t sample;
                    std::memcpy(&sample, piece.data() + i * sizeof sample, sizeof sample);
                    stream.push_back(sample / 32768.0);
                }
            }
        }
        return stream;
    }

    std::string oldTmpdir_;
    ScratchFolder folder_{"velmidi-oom"};
    host::SettingsStore store_{folder_.Path() / "settings.ini"};
    host::HostServices services_{&store_};
    mox::IMoxDecoderModule* module_ = nullptr;
    mox::SoundInfo requested_{};
};

TEST_F(OpenOutOfMemory, EveryAllocationOfAnOpenCanFailAndNothingIsLeft)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        store_.Override("LoopCount", c.loopCount);
        const std::filesystem::path path = folder_.WriteFile("song.mid", c.song);
        host::SongFile file(c.song, path.string());
        std::uint64_t failing = 1;
        for (; failing < kMostBlocks; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
            common::test::FailHeapBlock(failing);
            // Open must write its out-pointer, whatever the outcome.
            auto* decoder = reinterpret_cast<mox::IMoxDecoder*>(&requested_);
            const std::uint32_t songs = module_->Open(&requested_, &file, nullptr, &decoder);
            std::vector<double> stream;
            if (decoder != nullptr) {
                stream = RenderAll(decoder);
                decoder->Release();
            }
            const std::uint64_t asked = common::test::HeapBlocksAsked();
            common::test::FailHeapBlock(0);
            EXPECT_EQ(songs == 0, decoder == nullptr);
            EXPECT_EQ(RefCount(file), 1u);
            EXPECT_FALSE(TempFilesLeft());
            const Census after = TakeCensus();
            ASSERT_EQ(after, before_) << "before: " << Describe(before_) << "\nafter:  " << Describe(after);
            if (asked < failing) {
                // Nothing failed: the whole song, from every port.
                ASSERT_EQ(songs, 1u);
                EXPECT_FALSE(stream.empty());
                if (c.twoPatterns) {
                    // The patterns, then silence to the song's end.
                    ASSERT_GE(stream.size(), kPatternBytes / 2);
                    for (std::size_t s = 0; s < stream.size(); ++s) {
                        const double want = s < kPatternBytes / 2 ? PatternSample(s, 2) : 0.0;
                        ASSERT_EQ(stream[s], want) << "sample " << s;
                    }
                }
                break;
            }
        }
        EXPECT_LT(failing, kMostBlocks);
        EXPECT_GT(failing, 5u);  // the Open took blocks, and each one failed in turn
    }
}

TEST_F(OpenOutOfMemory, AModuleThatCannotBeMadeHoldsNoStore)
{
    const std::uint32_t storeReferences = RefCount(store_);  // the test's and the fixture's module's
    std::uint64_t failing = 1;
    for (; failing < kMostBlocks; ++failing) {
        SCOPED_TRACE("object " + std::to_string(failing) + " fails");
        common::test::FailHeapBlock(failing);
        void* module = nullptr;
        const mox::MoxStatus status = mox_CreateInstance(&mox::kIidIMoxDecoderModule, &module, &services_);
        const std::uint64_t asked = common::test::HeapBlocksAsked();
        common::test::FailHeapBlock(0);
        EXPECT_EQ(status == mox::S_OK, module != nullptr);
        if (module != nullptr) static_cast<mox::IMoxDecoderModule*>(module)->Release();
        EXPECT_EQ(RefCount(store_), storeReferences);
        EXPECT_EQ(RefCount(services_), 1u);
        if (asked < failing) {
            EXPECT_EQ(status, mox::S_OK);
            break;
        }
        EXPECT_EQ(status, mox::E_OUTOFMEMORY);
    }
    EXPECT_EQ(failing, 2u);  // the module is the one object made
}

}  // namespace
}  // namespace velmidi::testing
