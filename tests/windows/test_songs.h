#pragma once
// The songs the Windows stage plays, built from bytes that show their case.
// The end-to-end test and the PCM comparison between the Linux and the
// Windows build use the same ones.

#include "support/smf_builder.h"

namespace velmidi::testing {

// A GM reset, half a second of nothing, then one second of a note: played
// directly from its own file.
Bytes OnePortWithReset();
// Three ports, one note each, and no reset: the split path.
Bytes ThreePorts();

}  // namespace velmidi::testing
