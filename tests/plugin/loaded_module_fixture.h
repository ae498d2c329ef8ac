#pragma once
// The fixture of the tests that drive the built velmidi.mox: loaded the way
// a player loads it, with one module over the host's own services and a
// store held in memory that records the calls made on it. A derived SetUp
// calls this one first and stops on its failure.

#include <gtest/gtest.h>

#include "hosting/host_objects.h"
#include "mox/mox.h"
#include "support/fake_host.h"
#include "support/loaded_plugin.h"

namespace velmidi::testing {

class LoadedModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Ok()) << plugin_.Error();
        module_ = plugin_.CreateModule(&services_);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        if (module_ != nullptr) module_->Release();
        module_ = nullptr;
    }

    LoadedPlugin plugin_{VELMIDI_MOX_PATH};
    RecordingStore store_;
    host::HostServices services_{&store_};
    mox::IMoxDecoderModule* module_ = nullptr;
};

}  // namespace velmidi::testing
