#pragma once
// Pacing for the faulty renderer that answers every request twice: it adds a
// byte to "<song>.answered" once its second answer is out, so that a test
// sends its next request only while that stale answer is pending.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velmidi::testing {

// Waits until folder holds `renderers` files "*.answered" of at least count
// bytes each; false when that has not happened within 20 s.
bool WaitForRepeatedAnswers(const std::filesystem::path& folder, std::size_t renderers, std::uintmax_t count);

}  // namespace velmidi::testing
