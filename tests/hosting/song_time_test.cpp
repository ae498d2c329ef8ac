// Song times as text: what velmidi shows, and what it reads from the user.
#include <gtest/gtest.h>

#include <cmath>

#include "hosting/song_time.h"

namespace velmidi::host {
namespace {

TEST(SongTime, WritesTenthsWithHoursFromAnHour)
{
    struct Case {
        double seconds;
        const char* want;
    };
    const Case cases[] = {
        {0, "0:00.0"},     {0.04, "0:00.0"},         {0.05, "0:00.1"},    {59.96, "1:00.0"},
        {187.4, "3:07.4"}, {3599.9, "59:59.9"},      {3600, "1:00:00.0"}, {3723, "1:02:03.0"},
        {-3, "0:00.0"},    {std::nan(""), "0:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatSongTime(c.seconds), c.want);
    }
}

TEST(SongTime, ReadsTheFormsPeopleWriteAndRefusesTheRest)
{
    struct Case {
        const char* text;
        double want;  // NaN: refused
    };
    const double kRefused = std::nan("");
    const Case cases[] = {
        {"90", 90},        {"90.5", 90.5},    {"1:30", 90},       {"1:30.5", 90.5},      {"0:01:30", 90},
        {"1:02:03", 3723}, {"1:3", kRefused}, {"1:60", kRefused}, {"1:60:00", kRefused}, {"-5", kRefused},
        {"1e3", kRefused}, {"", kRefused},    {"1:", kRefused},   {"1:2:3:4", kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = ParseSongTime(c.text);
        if (std::isnan(c.want)) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_DOUBLE_EQ(*got, c.want);
        }
    }
}

// What velmidi shows can be given back to it: --from with a time from a
// message starts there, to the tenth.
TEST(SongTime, WhatIsWrittenReadsBackToTheTenth)
{
    for (const double seconds : {0.0, 0.1, 9.9, 59.9, 60.0, 187.4, 3599.9, 3600.0, 3723.5, 86399.9}) {
        SCOPED_TRACE(seconds);
        const std::optional<double> back = ParseSongTime(FormatSongTime(seconds));
        ASSERT_TRUE(back.has_value()) << FormatSongTime(seconds);
        EXPECT_NEAR(*back, seconds, 1e-9);
    }
}

}  // namespace
}  // namespace velmidi::host
