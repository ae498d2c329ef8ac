#pragma once
// What this process holds that a renderer link could leak, counted from /proc:
// descriptors, child processes (zombies too) and named objects, so that a
// test can show it left nothing behind.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace velmidi::testing {

// Where this program has no /proc of its own (Windows) every count is 0.
bool CensusAvailable();
struct Census {
    std::size_t descriptors;  // entries of /proc/self/fd
    std::size_t children;     // processes whose parent is this one, zombies included
    std::size_t zombies;
    std::size_t names;  // named objects of this process in the private folder
    bool operator==(const Census&) const = default;
};
Census TakeCensus();
std::string Describe(const Census& census);

// A test that must leave nothing behind: the census taken in SetUp is
// compared in TearDown. A fixture that skips before calling SetUp is not
// compared.
class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        before_ = TakeCensus();
        taken_ = true;
    }
    void TearDown() override
    {
        if (!taken_) return;
        const Census after = TakeCensus();
        EXPECT_EQ(after, before_) << "before: " << Describe(before_) << "\nafter:  " << Describe(after);
    }

    Census before_ = {};

private:
    bool taken_ = false;
};

}  // namespace velmidi::testing
