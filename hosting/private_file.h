#pragma once
// Files of one run that nobody else may read: created new (never an existing
// name) in the temporary folder ($TMPDIR, else /tmp), mode 600. Each keeps a
// lock while it lives, so that a later run can tell the files of a run that
// was killed (and could not remove them) from those of a run still going,
// and removes the former.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "platform/platform.h"

namespace velmidi::host {

enum class PrivateFileKind : std::uint8_t {
    RendererReport,  // velmidi-report-<n>.txt
    SongCopy,        // velmidi-song-<n>.mid: a streamed song, for the renderer to open
    VersionAnswer,   // velmidi-version-<n>.txt
    ElementSong,     // velmidi-gst-<n>.mid: the GStreamer element's streamed song
};

// One private file, removed when this goes; empty when default-made.
class PrivateFile {
public:
    PrivateFile() = default;
    PrivateFile(std::filesystem::path path, platform::Handle lock) : path_(std::move(path)), lock_(lock) {}
    ~PrivateFile() { Remove(); }
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&& other) noexcept;

    const std::filesystem::path& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }

private:
    void Remove();  // the file first, then its lock, so no sweep can take a live name

    std::filesystem::path path_;
    platform::Handle lock_ = nullptr;
};

// A new file of kind holding data. Throws HostError(OutputFailed) naming the
// folder when no such file can be made. The first call of a process first
// removes the files of every kind that no living run holds.
PrivateFile MakePrivateFile(PrivateFileKind kind, const void* data, std::size_t sizeBytes);

}  // namespace velmidi::host
