// Reading the renderer's configuration file and environment.

#include "synth/renderer_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "synth/fluid_engine.h"

namespace velmidi::synth {
namespace {

std::string Trim(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return std::string();
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool ParseEngine(const std::string& value, EngineChoice* out)
{
    if (value == "auto")
        *out = EngineChoice::Auto;
    else if (value == "tone")
        *out = EngineChoice::Tone;
    else if (value == "fluidsynth")
        *out = EngineChoice::FluidSynth;
    else
        return false;
    return true;
}

// A whole number of voices from 1 to kFluidMaxPolyphony, or auto.
bool ParsePolyphony(const std::string& value, std::uint32_t* out)
{
    if (value == "auto") {
        *out = kAutoPolyphony;
        return true;
    }
    if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long voices = std::stoul(value);
    if (voices < 1 || voices > kFluidMaxPolyphony) return false;
    *out = static_cast<std::uint32_t>(voices);
    return true;
}

void ApplySetting(const std::string& key, const std::string& value, RendererConfig* config,
                  std::vector<std::string>* warnings, const std::string& where)
{
    if (key == "engine") {
        if (!ParseEngine(value, &config->engine))
            warnings->push_back(where + "engine must be auto, tone or fluidsynth, not '" + value + "'");
    } else if (key == "soundfont") {
        if (value == "none")
            config->engine = EngineChoice::Tone;
        else if (value.empty())
            warnings->push_back(where + "soundfont is empty");
        else
            config->soundFont = value;
    } else if (key == "dynamic-sample-loading") {
        if (value == "1" || value == "0")
            config->dynamicSampleLoading = value == "1";
        else
            warnings->push_back(where + "dynamic-sample-loading must be 1 or 0, not '" + value + "'");
    } else if (key == "polyphony") {
        if (!ParsePolyphony(value, &config->polyphony))
            warnings->push_back(where + "polyphony must be auto or a whole number of voices from 1 to " +
                                std::to_string(kFluidMaxPolyphony) + ", not '" + value + "'");
    } else {
        warnings->push_back(where + "unknown setting '" + key + "'");
    }
}

std::filesystem::path ProgramFolder(const char* argv0)
{
    std::error_code ec;
    std::filesystem::path program = argv0 ? argv0 : "";
    if (!program.has_parent_path()) {
        // Started through PATH: where the running image lives, when the system says.
        program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return {};
    }
    return program.parent_path();
}

}  // namespace

void ApplyConfigText(const std::string& text, RendererConfig* config, std::vector<std::string>* warnings)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string where = std::string(kConfigFileName) + ":" + std::to_string(number) + ": ";
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';' || trimmed[0] == '[') continue;
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            warnings->push_back(where + "expected key=value");
            continue;
        }
        ApplySetting(Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1)), config, warnings,
                     where);
    }
}

void ApplyEnvironment(const char* engine, const char* soundFont, const char* polyphony,
                      RendererConfig* config, std::vector<std::string>* warnings)
{
    if (soundFont && *soundFont)
        ApplySetting("soundfont", soundFont, config, warnings, "VELMIDI_SOUNDFONT: ");
    if (engine && *engine) ApplySetting("engine", engine, config, warnings, "VELMIDI_ENGINE: ");
    if (polyphony && *polyphony)
        ApplySetting("polyphony", polyphony, config, warnings, "VELMIDI_POLYPHONY: ");
}

RendererConfig ReadRendererConfig(const char* argv0, std::vector<std::string>* warnings)
{
    RendererConfig config;
    const std::filesystem::path folder = ProgramFolder(argv0);
    std::ifstream file;
    if (!folder.empty()) file.open(folder / kConfigFileName);
    if (file.is_open()) {
        std::ostringstream text;
        text << file.rdbuf();
        ApplyConfigText(text.str(), &config, warnings);
    }
    ApplyEnvironment(std::getenv("VELMIDI_ENGINE"), std::getenv("VELMIDI_SOUNDFONT"),
                     std::getenv("VELMIDI_POLYPHONY"), &config, warnings);
    return config;
}

}  // namespace velmidi::synth
