#pragma once
// The read end of the stop requests' pipe, for the stream waits of this
// backend to poll beside their own descriptor. Only platform/posix includes it.

namespace velmidi::platform::posix {

int StopPipeFd();  // -1 before CatchStopRequests

}  // namespace velmidi::platform::posix
