// The streamed song's private file, made and removed by the host's helpers.
#include "gst/temporary_song.h"

namespace velmidi::gst {

TemporarySong::TemporarySong(const std::vector<std::uint8_t>& bytes)
    : file_(host::MakePrivateFile(host::PrivateFileKind::ElementSong, bytes.data(), bytes.size()))
{
}

}  // namespace velmidi::gst
