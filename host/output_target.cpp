// Deciding how an output path is written.
#include "host/output_target.h"

#include <system_error>

#include "hosting/exit_codes.h"

namespace velmidi::host {
namespace {

// Works out what an output path leads to and so how it must be written, without opening or
// creating anything. ResolveOutput settles "-" first, then has FollowLinks walk to the end of the
// symlinks, and picks the kind from what it finds there. A path that cannot be used ends in a
// HostError that tells the user what to do instead.
constexpr int kMaxLinks = 40;  // as the kernel: a longer chain is a loop

// The path a chain of symlinks ends at; the last link may dangle, and then
// its target is where the new file goes.
std::filesystem::path FollowLinks(const std::filesystem::path& output)
{
    std::filesystem::path path = output;
    std::error_code error;
    // symlink_status looks at the link itself, so a missing path simply ends the walk. Forty links
    // are followed; a path that is still a link after that throws.
    for (int hop = 0; std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)); ++hop) {
        if (hop == kMaxLinks)
            throw HostError(ExitCode::OutputFailed, "the output " + output.string() +
                                                        " is a loop of symbolic links; choose another.");
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error)
            throw HostError(ExitCode::OutputFailed,
                            "cannot read the symbolic link " + path.string() + ": " + error.message() + ".");
        // A relative target counts from the link's own folder, not the current one: out/a.wav
        // pointing to b.wav gives out/b.wav.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

}  // namespace

OutputTarget ResolveOutput(const std::filesystem::path& output)
{
    OutputTarget target;
    target.given = output;
    // Compared before the file system is asked, so a file really named "-" has to be given as
    // "./-".
    if (output == "-") {
        target.kind = TargetKind::Stdout;
        return target;
    }
    target.file = FollowLinks(output);
    std::error_code error;
    const auto status = std::filesystem::status(target.file, error);
    const std::string shown = target.file == output
                                  ? output.string()
                                  : output.string() + " (a link to " + target.file.string() + ")";
    switch (status.type()) {
        case std::filesystem::file_type::not_found: {
            // A bare name such as take.wav has an empty parent path, which stands for the current
            // folder.
            const auto folder =
                target.file.parent_path().empty() ? std::filesystem::path(".") : target.file.parent_path();
            if (!std::filesystem::is_directory(folder, error))
                throw HostError(ExitCode::OutputFailed,
                                "the output folder " + folder.string() +
                                    " does not exist; create it first or choose another.");
            return target;
        }
        case std::filesystem::file_type::regular:
            // Set only here, so an empty keepMode means there was no regular file to take a mode
            // from.
            target.keepMode = status.permissions();
            return target;
        case std::filesystem::file_type::fifo:
        case std::filesystem::file_type::character:
            target.kind = TargetKind::Stream;
            return target;
        case std::filesystem::file_type::directory:
            throw HostError(
                ExitCode::OutputFailed,
                "the output " + shown + " is a folder; name a file in it, or use -d for a folder.");
        default:
            break;
    }
    throw HostError(
        ExitCode::OutputFailed,
        "the output " + shown + " is neither a file, a FIFO nor a character device; choose another.");
}

}  // namespace velmidi::host
