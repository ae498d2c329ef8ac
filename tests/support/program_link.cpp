// Programs under other names.
#include "support/program_link.h"

namespace velmidi::testing {

namespace fs = std::filesystem;

// Links or copies the program and returns link; symlink_status does not follow links, so a
// dangling one also counts as existing.
fs::path LinkProgram(const fs::path& program, const fs::path& link)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(link))) return link;
    fs::create_symlink(program, link, error);
    if (error) fs::copy_file(program, link, fs::copy_options::overwrite_existing);
    return link;
}

}  // namespace velmidi::testing
