#pragma once
// A song that did not come from a local file, written to a private file in
// the user's temporary folder so that a renderer can open it by name, and
// removed again with this object.

#include <cstdint>
#include <string>
#include <vector>

namespace velmidi::gst {

class TemporarySong {
public:
    // Creates a new file (never one that exists) holding bytes. Throws
    // host::HostError(OutputFailed) when none can be written.
    explicit TemporarySong(const std::vector<std::uint8_t>& bytes);
    ~TemporarySong();
    TemporarySong(const TemporarySong&) = delete;
    TemporarySong& operator=(const TemporarySong&) = delete;

    const std::string& Path() const { return path_; }  // UTF-8

private:
    std::u16string path16_;
    std::string path_;
};

}  // namespace velmidi::gst
