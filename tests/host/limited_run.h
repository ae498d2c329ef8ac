#pragma once
// velmidi run under a resource limit by a user the limit binds. Limits bind
// root only in part, so a root run renders as nobody, in a sandbox opened to
// that user. A limit on processes counts every process of the user, so only
// one such run goes at a time in the whole suite, and it starts once the
// renderers of an earlier one have gone (flock(1) on a file all the suite shares).

#include <string>

#include "host_runner.h"

namespace velmidi::testing {

// False when the tests run as root without setpriv: no user for whom the limits bind.
bool CanRunLimited(const HostSandbox& box);
// Lets the limited user into the sandbox and its folders.
void OpenSandboxToLimitedUser(const HostSandbox& box);
// "ulimit <limit>", then velmidi with args (already quoted), in the sandbox.
RunResult LimitedRun(const HostSandbox& box, const std::string& limit, const std::string& args);

}  // namespace velmidi::testing
