// The loop options of render and play.
#include "host/loop_options.h"

#include <cmath>

#include "host/option_checks.h"
#include "hosting/exit_codes.h"

namespace velmidi::host {

// Defines --loops and --fade on a command and turns what was given into setting overrides. The
// parser writes into the caller's LoopOptions, which must therefore outlive parsing;
// AddLoopOverrides comes after it and adds nothing for an option left out.
void AddLoopOptions(CLI::App* command, LoopOptions& options)
{
    command
        ->add_option("--loops", options.loops,
                     "play the loop a game song marks N times in all (0: as written); songs without one "
                     "play as written")
        ->check(WholeNumberCheck(0, 99, "passes"))
        ->type_name("N");
    command
        ->add_option("--fade", options.fade,
                     "with --loops: play on into the loop this long, fading to silence")
        ->check(DecimalCheck(0, 60, "seconds"))
        ->type_name("SECONDS");
}

void AddLoopOverrides(const LoopOptions& options, std::vector<std::string>& overrides)
{
    // Checked before anything is appended, so a throw leaves overrides as it was.
    if (options.fade && !options.loops)
        throw HostError(ExitCode::Usage, "--fade goes with --loops: it fades out after the last pass.");
    if (options.loops) overrides.push_back("LoopCount=" + std::to_string(*options.loops));
    // Seconds become whole milliseconds, rounded: 2.5 gives LoopFadeMs=2500.
    if (options.fade)
        overrides.push_back("LoopFadeMs=" + std::to_string(std::lround(*options.fade * 1000.0)));
}

}  // namespace velmidi::host
