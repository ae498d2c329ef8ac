// Placeholder until the Open path lands: no decoder for any file.
#include "split/split.h"

namespace velmidi::split {

mox::IMoxDecoder* CreateDecoder(const mox::SoundInfo*, mox::IMoxConfig*, mox::IMoxFile*) { return nullptr; }

}  // namespace velmidi::split
