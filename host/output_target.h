#pragma once
// Where the audio goes, decided before any rendering from what the output
// path is: a regular file is written under a temporary name and renamed into
// place (an existing file keeps its mode), a symlink is followed to its
// target, a FIFO or character device (/dev/null) is written straight into,
// "-" is stdout, and a folder is refused.

#include <filesystem>
#include <optional>

namespace velmidi::host {

enum class TargetKind {
    File,    // written beside file under a temporary name, then renamed over it
    Stream,  // a FIFO or character device, opened and written as it is
    Stdout,  // "-"
};

struct OutputTarget {
    TargetKind kind = TargetKind::File;
    std::filesystem::path given;                     // as the user wrote it, for messages
    std::filesystem::path file;                      // what is written: symlinks followed
    std::optional<std::filesystem::perms> keepMode;  // an existing file's mode, put back on the new one
};

// Throws HostError(OutputFailed) for a folder, a missing folder or a kind of
// file that cannot take audio (socket, block device).
OutputTarget ResolveOutput(const std::filesystem::path& output);
inline bool IsStreaming(const OutputTarget& target)
{
    return target.kind != TargetKind::File;
}

}  // namespace velmidi::host
