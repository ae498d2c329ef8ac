// Reading the renderer's configuration file and environment.

#include "synth/renderer_config.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "synth/fluid_engine.h"

namespace velmidi::synth {
namespace {

// Builds the renderer's settings in layers: the defaults in RendererConfig, then the file beside
// the program, then the environment, a later layer overwriting what an earlier one set. Both
// sources are reduced to key and value text that goes through ApplySetting, so they share the same
// keys, parsers and limits. A parser returns false for text it does not accept, and the caller
// then records a warning or a refusal. Refusals only accumulate: a good value for the same key in
// a later layer does not remove one.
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
    // The length and digit checks come before std::stoul, which would throw on text without a
    // number or on one too large, and would accept a sign or leading blanks.
    if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long voices = std::stoul(value);
    if (voices < 1 || voices > kFluidMaxPolyphony) return false;
    *out = static_cast<std::uint32_t>(voices);
    return true;
}

// A whole number of threads from 1 to kMaxThreads, or auto.
bool ParseThreads(const std::string& value, std::uint32_t* out)
{
    if (value == "auto") {
        *out = kAutoThreads;
        return true;
    }
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long threads = std::stoul(value);
    // Zero is turned down although kAutoThreads is 0, so a setting can ask for the automatic share
    // only by the word auto. "256" passes, "257" fails here and "1000" already failed on its
    // length.
    if (threads < 1 || threads > kMaxThreads) return false;
    *out = static_cast<std::uint32_t>(threads);
    return true;
}

bool ParseSwitch(const std::string& value, std::optional<bool>* out)
{
    if (value == "on" || value == "1")
        *out = true;
    else if (value == "off" || value == "0")
        *out = false;
    else
        return false;
    return true;
}

bool ParseGain(const std::string& value, double* out)
{
    std::istringstream in(value);
    double db = 0;
    // Reading must stop at the end of the text, so "-6.5" is taken while "3 dB" is not. The range
    // test is written as a negated "inside", which also turns down a NaN, since each comparison
    // with one is false.
    if (!(in >> db) || !in.eof() || !(db >= kMinGainDb && db <= kMaxGainDb)) return false;
    *out = db;
    return true;
}

bool ParseLog(const std::string& value, LogLevel* out)
{
    if (value == "quiet")
        *out = LogLevel::Quiet;
    else if (value == "normal")
        *out = LogLevel::Normal;
    else if (value == "verbose")
        *out = LogLevel::Verbose;
    else
        return false;
    return true;
}

// Returns false only for a key it does not know. A known key with a bad value still returns true
// after adding its refusal, or ApplySetting would also warn of an unknown setting.
bool ApplySoundSetting(const std::string& key, const std::string& value, RendererConfig* config,
                       const std::string& where)
{
    auto refuse = [&](const std::string& allowed) {
        config->refusals.push_back(where + key + " must be " + allowed + ", not '" + value + "'");
        return true;
    };
    if (key == "gain") {
        if (!ParseGain(value, &config->gainDb)) refuse("a number of dB from -60 to 20");
    } else if (key == "reverb") {
        if (!ParseSwitch(value, &config->reverb)) refuse("on or off");
    } else if (key == "chorus") {
        if (!ParseSwitch(value, &config->chorus)) refuse("on or off");
    } else if (key == "log") {
        if (!ParseLog(value, &config->log)) refuse("quiet, normal or verbose");
    } else if (key == "report") {
        config->reportPath = value;
    } else if (key == "song") {
        config->songName = value;
    } else if (key == "songs-at-once") {
        // ParseThreads accepts auto and stores 0 for it, but a count of songs has no automatic
        // value, so that result is refused as well.
        if (!ParseThreads(value, &config->songsAtOnce) || config->songsAtOnce == kAutoThreads)
            refuse("a whole number from 1 to " + std::to_string(kMaxThreads));
    } else {
        return false;
    }
    return true;
}

// A bad engine value becomes a refusal, which fails the song. Bad values for
// dynamic-sample-loading, polyphony and threads only warn, and the value set before stays in
// force.
void ApplySetting(const std::string& key, const std::string& value, RendererConfig* config,
                  std::vector<std::string>* warnings, const std::string& where)
{
    if (key == "engine") {
        if (!ParseEngine(value, &config->engine))
            config->refusals.push_back(where + "engine must be auto, tone or fluidsynth, not '" + value +
                                       "'");
    } else if (key == "soundfont") {
        // This changes the engine and leaves the SoundFont path alone, so an engine setting
        // applied afterwards can still choose FluidSynth with the path set earlier.
        if (value == "none") {
            config->engine = EngineChoice::Tone;
        } else if (value.empty()) {
            warnings->push_back(where + "soundfont is empty");
        } else {
            config->soundFont = value;
            // Keeps the source without its line number: "velmidi-renderer.ini:4: " becomes
            // "velmidi-renderer.ini", and "VELMIDI_SOUNDFONT: " loses its colon and blank.
            config->soundFontAskedBy = where.substr(0, where.find(':'));
        }
    } else if (key == "dynamic-sample-loading") {
        if (value == "1" || value == "0")
            config->dynamicSampleLoading = value == "1";
        else
            warnings->push_back(where + "dynamic-sample-loading must be 1 or 0, not '" + value + "'");
    } else if (key == "polyphony") {
        if (!ParsePolyphony(value, &config->polyphony))
            warnings->push_back(where + "polyphony must be auto or a whole number of voices from 1 to " +
                                std::to_string(kFluidMaxPolyphony) + ", not '" + value + "'");
    } else if (key == "threads") {
        if (!ParseThreads(value, &config->threads))
            warnings->push_back(where + "threads must be auto or a whole number from 1 to " +
                                std::to_string(kMaxThreads) + ", not '" + value + "'");
    } else if (!ApplySoundSetting(key, value, config, where)) {
        warnings->push_back(where + "unknown setting '" + key + "'");
    }
}

// A null argv0 is handled like a bare program name: neither has a parent path, so the running
// image is looked up instead. An empty result tells ReadRendererConfig to do without the file.
std::filesystem::path ProgramFolder(const char* argv0)
{
    std::error_code ec;
    // argv0 is UTF-8 on every system (see renderer_main.h).
    const std::string text = argv0 ? argv0 : "";
    std::filesystem::path program = std::u8string(text.begin(), text.end());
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
        // Counted before any line is skipped, so the number in a message matches the line in the
        // file, blank lines and comments included.
        ++number;
        const std::string where = std::string(kConfigFileName) + ":" + std::to_string(number) + ": ";
        // Trimming also removes the carriage return that getline leaves on a line ending in CRLF.
        const std::string trimmed = Trim(line);
        // A comment is recognised only at the start of a line. In "gain=3 # loud" the rest belongs
        // to the value, which ParseGain then turns down.
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';' || trimmed[0] == '[') continue;
        // Only the first equals sign splits the line, so a path or song name may contain others.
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
    // An empty variable counts as unset. The SoundFont goes before the engine because "none" sets
    // the engine to tone, and VELMIDI_ENGINE, applied after it, must have the last word.
    if (soundFont && *soundFont)
        ApplySetting("soundfont", soundFont, config, warnings, "VELMIDI_SOUNDFONT: ");
    if (engine && *engine) ApplySetting("engine", engine, config, warnings, "VELMIDI_ENGINE: ");
    if (polyphony && *polyphony)
        ApplySetting("polyphony", polyphony, config, warnings, "VELMIDI_POLYPHONY: ");
}

void ApplySoundEnvironment(const char* (*lookup)(const char* name), RendererConfig* config,
                           std::vector<std::string>* warnings)
{
    // Pairs each variable with its key in the file, so a value is parsed by the same code wherever
    // it came from.
    static const char* const kNames[][2] = {
        {"VELMIDI_GAIN", "gain"},       {"VELMIDI_REVERB", "reverb"},
        {"VELMIDI_CHORUS", "chorus"},   {"VELMIDI_LOG", "log"},
        {"VELMIDI_THREADS", "threads"}, {"VELMIDI_REPORT", "report"},
        {"VELMIDI_SONG", "song"},       {"VELMIDI_SONGS_AT_ONCE", "songs-at-once"}};
    for (const auto& name : kNames) {
        const char* value = lookup(name[0]);
        if (value && *value) ApplySetting(name[1], value, config, warnings, std::string(name[0]) + ": ");
    }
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
    // The lambda captures nothing, so it converts to the plain function pointer asked for; it is
    // needed because std::getenv returns char* rather than const char*.
    ApplySoundEnvironment([](const char* name) -> const char* { return std::getenv(name); }, &config,
                          warnings);
    return config;
}

std::uint32_t ResolveThreads(std::uint32_t threads, std::uint32_t usableProcessors, std::uint32_t renderers,
                             std::uint32_t songsAtOnce)
{
    // Both factors are raised to at least 1 so that the division below cannot be by zero, and the
    // product is 64 bits wide so that it cannot wrap.
    const std::uint64_t sharers = std::uint64_t{std::max(1u, renderers)} * std::max(1u, songsAtOnce);
    const auto asked =
        threads != kAutoThreads ? threads : static_cast<std::uint32_t>(usableProcessors / sharers);
    // With 16 processors, 2 renderers and 4 songs at once, auto gives 16 / 8 = 2 threads. With 4
    // processors the quotient is 0 and is raised to 1. A number set explicitly is not divided,
    // only limited.
    return std::clamp(asked, 1u, kMaxThreads);
}

}  // namespace velmidi::synth
