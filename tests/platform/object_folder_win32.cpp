// Windows keeps names in the kernel: there is no folder to look into.

#include "platform_test_util.h"

namespace velmidi::platform::testing {

std::filesystem::path UseFreshObjectFolder()
{
    return {};
}
void DropObjectFolder() {}

}  // namespace velmidi::platform::testing
