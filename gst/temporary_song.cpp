// The streamed song's private file, made and removed by the host's helpers.
#include "gst/temporary_song.h"

#include "host/private_file.h"

namespace velmidi::gst {

TemporarySong::TemporarySong(const std::vector<std::uint8_t>& bytes)
    : path_(host::MakePrivateFile("velmidi-gst-", ".mid", bytes.data(), bytes.size()))
{
}

TemporarySong::~TemporarySong()
{
    host::RemovePrivateFile(path_);
}

}  // namespace velmidi::gst
