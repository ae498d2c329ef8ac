#pragma once
// The loaded plug-in with the renderer program on FluidSynth and the GM
// SoundFont; skipped where the SoundFont is not installed.

#include <cstdlib>
#include <filesystem>

#include "integration/open_fixture.h"

namespace velmidi::testing {

inline constexpr char kSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

class FluidSynthFixture : public OpenFixture {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no GM SoundFont at " << kSoundFont;
        OpenFixture::SetUp();
        // The renderer program inherits the environment at each launch.
        ASSERT_EQ(setenv("VELMIDI_ENGINE", "fluidsynth", 1), 0);
        ASSERT_EQ(setenv("VELMIDI_SOUNDFONT", kSoundFont, 1), 0);
    }
    void TearDown() override
    {
        unsetenv("VELMIDI_SOUNDFONT");
        unsetenv("VELMIDI_POLYPHONY");
        OpenFixture::TearDown();
    }
};

}  // namespace velmidi::testing
