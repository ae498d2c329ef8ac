// One line at a time on stderr, with the song's name before it.
#include "synth/stderr_lines.h"

#include <cstdio>

namespace velmidi::synth {
namespace {

std::string& SongName()
{
    static std::string name;
    return name;
}

}  // namespace

void SetSongName(const std::string& name)
{
    SongName() = name;
}

void TellLine(const std::string& who, const std::string& text)
{
    // Built piece by piece: one write for the whole line.
    std::string line;
    if (!SongName().empty()) {
        line += SongName();
        line += ": ";
    }
    line += who;
    line += ": ";
    line += text;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

}  // namespace velmidi::synth
