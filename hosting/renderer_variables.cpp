// The renderer's sound settings to its environment, one Open at a time.
#include "hosting/renderer_variables.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

namespace velmidi::host {
namespace {

// Every change of the environment, and every Open that may spawn, under this.
std::mutex& EnvironmentLock()
{
    static std::mutex lock;
    return lock;
}

std::string NumberText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The host programs are POSIX programs: their renderers inherit this environment.
void Put(const std::string& name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

RendererVariables VariablesFor(const RendererSound& sound)
{
    RendererVariables variables;
    auto add = [&variables](const char* name, const std::string& value) {
        if (!value.empty()) variables.emplace_back(name, value);
    };
    if (!sound.soundFonts.empty()) {
        // One a line, as the renderer stacks them.
        std::string fonts;
        for (const auto& font : sound.soundFonts) {
            fonts += std::filesystem::absolute(font).string();
            fonts += '\n';
        }
        add("VELMIDI_SOUNDFONT", fonts);
    }
    // A SoundFont is FluidSynth's: asking for one asks for it.
    add("VELMIDI_ENGINE", !sound.engine.empty() || sound.soundFonts.empty() ? sound.engine : "fluidsynth");
    if (sound.gainDb) add("VELMIDI_GAIN", NumberText(*sound.gainDb));
    add("VELMIDI_REVERB", sound.reverb);
    add("VELMIDI_CHORUS", sound.chorus);
    if (sound.polyphony)
        add("VELMIDI_POLYPHONY", *sound.polyphony == 0 ? "auto" : std::to_string(*sound.polyphony));
    add("VELMIDI_THREADS", sound.threads);
    add("VELMIDI_LOG", sound.log);
    return variables;
}

void SetForEveryRenderer(const RendererVariables& variables)
{
    std::lock_guard lock(EnvironmentLock());
    for (const auto& [name, value] : variables) Put(name, value);
}

void TellSongsAtOnce(unsigned songs)
{
    SetForEveryRenderer({{"VELMIDI_SONGS_AT_ONCE", std::to_string(std::max(1u, songs))}});
}

RendererVariablesScope::RendererVariablesScope(const RendererVariables& variables)
{
    EnvironmentLock().lock();
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        Put(name, value);
    }
}

RendererVariablesScope::~RendererVariablesScope()
{
    // Backwards, so a name given twice gets its first old value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->first, it->second);
    EnvironmentLock().unlock();
}

}  // namespace velmidi::host
