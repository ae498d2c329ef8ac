#pragma once
// velmidi.mox loaded by path the way a player loads it, for tests that give
// it hosts of their own making.

#include <string>

#include "mox/mox.h"
#include "platform/platform.h"

namespace velmidi::testing {

// The library is freed in the destructor: release every object it made before that.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const char* utf8Path);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool Ok() const { return createInstance_ != nullptr; }
    const std::string& Error() const { return error_; }  // why loading failed
    mox::CreateInstanceFn CreateInstance() const { return createInstance_; }
    // mox_CreateInstance for IMoxDecoderModule; null when not loaded or refused.
    mox::IMoxDecoderModule* CreateModule(mox::IUnknown* host, mox::MoxStatus* status = nullptr) const;

private:
    platform::Library* library_ = nullptr;
    mox::CreateInstanceFn createInstance_ = nullptr;
    std::string error_;
};

}  // namespace velmidi::testing
