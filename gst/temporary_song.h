#pragma once
// A song that did not come from a local file, kept in a private file of the
// user's temporary folder so that a renderer can open it by name, and
// removed again with this object.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/private_file.h"

namespace velmidi::gst {

class TemporarySong {
public:
    // Throws host::HostError(OutputFailed) when no file can be written.
    explicit TemporarySong(const std::vector<std::uint8_t>& bytes);
    TemporarySong(const TemporarySong&) = delete;
    TemporarySong& operator=(const TemporarySong&) = delete;

    std::string Path() const { return file_.Path().string(); }

private:
    host::PrivateFile file_;
};

}  // namespace velmidi::gst
