// Named objects go with their last handle on Windows: nothing is left to sweep.

#include "platform/win32/win32.h"

namespace velmidi::platform {

void RemoveAbandonedObjectNames(FileNameFilter /*isAbandoned*/) {}

}  // namespace velmidi::platform
