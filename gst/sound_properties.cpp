// The sound properties: their specs, and their values to the renderer's variables.
#include "gst/sound_properties.h"

#include <cmath>
#include <string>

namespace velmidi::gst {
namespace {

// Ties GObject property ids to one host::RendererSound. Install declares the properties on the
// class, Set and Get translate between GValue and the stored words and numbers, and Sound gives
// the stream task a copy when it opens a song. The ids run on from kFirstSoundProperty, here 5 to
// 11, and an id outside them makes Set and Get return false. Set, Get and Sound hold the lock
// throughout, and a change reaches the next song opened, not the one playing.
enum SoundProperty : guint {
    kPropertySoundFont = kFirstSoundProperty,
    kPropertyGain,
    kPropertyReverb,
    kPropertyChorus,
    kPropertyPolyphony,
    kPropertyEngine,
    kPropertyThreads,
};

constexpr gint kAutoPolyphony = 0;  // the renderer's: 256 for each 16 channels the song uses
constexpr gint kAutoThreads = 0;    // the renderer's: a share of the processors

// The renderer's engine choices, as an enum type so that gst-inspect-1.0 lists them.
enum EngineValue : gint { kEngineAuto = 0, kEngineFluidSynth = 1, kEngineTone = 2 };

// GLib takes a type name once per process, so call_once guards the registration even when several
// threads ask first together.
GType EngineType()
{
    static GType type = 0;
    static std::once_flag once;
    std::call_once(once, [] {
        // Static because GLib keeps a pointer to this table instead of copying it. The all-zero
        // entry marks its end.
        static const GEnumValue values[] = {
            {kEngineAuto, "FluidSynth when its SoundFont loads, else the tone engine", "auto"},
            {kEngineFluidSynth, "FluidSynth", "fluidsynth"},
            {kEngineTone, "The built-in tone engine", "tone"},
            {0, nullptr, nullptr},
        };
        type = g_enum_register_static("VelmidiDecEngine", values);
    });
    return type;
}

// Anything but the two named engines becomes auto. EngineValueOf is the inverse and treats unknown
// words the same way, so a value set comes back unchanged from Get.
const char* EngineWord(gint value)
{
    return value == kEngineTone ? "tone" : value == kEngineFluidSynth ? "fluidsynth" : "auto";
}

gint EngineValueOf(const std::string& word)
{
    return word == "tone" ? kEngineTone : word == "fluidsynth" ? kEngineFluidSynth : kEngineAuto;
}

// The static-strings flag lets GLib keep the literals without copying them. There is no construct
// flag, so GObject does not push the defaults through Set when an element is made, and a property
// nobody touched stays unset in sound_.
constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);

}  // namespace

// GObject holds values to the ranges given here before the element's setter sees them. Set relies
// on this: with a minimum of 0, its cast of polyphony to unsigned cannot wrap.
void SoundProperties::Install(GObjectClass* objects)
{
    g_object_class_install_property(
        objects, kPropertySoundFont,
        g_param_spec_string("soundfont", "SoundFont",
                            "SoundFont (.sf2, .sf3) for FluidSynth to play with, which also asks for "
                            "FluidSynth (NULL: the renderer's own, Debian's General MIDI SoundFont)",
                            nullptr, kFlags));
    g_object_class_install_property(
        objects, kPropertyGain,
        g_param_spec_double("gain", "Gain", "Loudness in dB on top of FluidSynth's own level",
                            host::kMinGainDb, host::kMaxGainDb, 0.0, kFlags));
    g_object_class_install_property(
        objects, kPropertyReverb,
        g_param_spec_boolean("reverb", "Reverb", "FluidSynth's reverb", TRUE, kFlags));
    g_object_class_install_property(
        objects, kPropertyChorus,
        g_param_spec_boolean("chorus", "Chorus", "FluidSynth's chorus", TRUE, kFlags));
    g_object_class_install_property(
        objects, kPropertyPolyphony,
        g_param_spec_int("polyphony", "Polyphony",
                         "Voices each renderer may sound at once (0: 256 for each 16 channels the song uses)",
                         kAutoPolyphony, static_cast<gint>(host::kMaxPolyphony), kAutoPolyphony, kFlags));
    g_object_class_install_property(
        objects, kPropertyThreads,
        g_param_spec_int("threads", "Threads",
                         "Threads each renderer synthesises on with FluidSynth (0: the processors this "
                         "process may use, shared among the renderers running at once)",
                         kAutoThreads, static_cast<gint>(host::kMaxThreads), kAutoThreads, kFlags));
    g_object_class_install_property(objects, kPropertyEngine,
                                    g_param_spec_enum("engine", "Engine", "What the renderer plays with",
                                                      EngineType(), kEngineAuto, kFlags));
}

bool SoundProperties::Set(guint id, const GValue* value)
{
    std::lock_guard lock(lock_);
    switch (id) {
        case kPropertySoundFont: {
            const gchar* path = g_value_get_string(value);
            // Cleared first, so that NULL or an empty path takes an earlier SoundFont away. The
            // list holds one entry at most. The string belongs to the GValue, and emplace_back
            // makes a path of its own from it.
            sound_.soundFonts.clear();
            if (path != nullptr && *path != '\0') sound_.soundFonts.emplace_back(path);
            return true;
        }
        case kPropertyGain:
            sound_.gainDb = g_value_get_double(value);
            return true;
        case kPropertyReverb:
            sound_.reverb = g_value_get_boolean(value) ? "on" : "off";
            return true;
        case kPropertyChorus:
            sound_.chorus = g_value_get_boolean(value) ? "on" : "off";
            return true;
        case kPropertyPolyphony:
            // A 0 set here is stored as a value, not as unset, though Get shows both as 0.
            sound_.polyphony = static_cast<unsigned>(g_value_get_int(value));
            return true;
        case kPropertyEngine:
            sound_.engine = EngineWord(g_value_get_enum(value));
            return true;
        case kPropertyThreads: {
            const gint threads = g_value_get_int(value);
            // Kept as a word: 0 becomes auto and 4 becomes the text 4, which Get turns back into a
            // number.
            sound_.threads = threads == kAutoThreads ? "auto" : std::to_string(threads);
            return true;
        }
        default:
            return false;
    }
}

bool SoundProperties::Get(guint id, GValue* value) const
{
    std::lock_guard lock(lock_);
    switch (id) {
        case kPropertySoundFont:
            // g_value_set_string copies the text, so the value stays good after the lock is
            // released.
            g_value_set_string(value, sound_.soundFonts.empty() ? nullptr : sound_.soundFonts[0].c_str());
            return true;
        case kPropertyGain:
            // A gain never set reads as 0.0, the default Install declares, and sound_ itself stays
            // without one.
            g_value_set_double(value, sound_.gainDb.value_or(0.0));
            return true;
        case kPropertyReverb:
            // Only the word off reads as false, so a reverb never set shows as on, matching its
            // declared default. Chorus works alike.
            g_value_set_boolean(value, sound_.reverb != "off");
            return true;
        case kPropertyChorus:
            g_value_set_boolean(value, sound_.chorus != "off");
            return true;
        case kPropertyPolyphony:
            g_value_set_int(value, static_cast<gint>(sound_.polyphony.value_or(kAutoPolyphony)));
            return true;
        case kPropertyEngine:
            g_value_set_enum(value, EngineValueOf(sound_.engine));
            return true;
        case kPropertyThreads:
            // These tests have to come before stoi, which throws on a text that is no number.
            g_value_set_int(value, sound_.threads.empty() || sound_.threads == "auto"
                                       ? kAutoThreads
                                       : static_cast<gint>(std::stoi(sound_.threads)));
            return true;
        default:
            return false;
    }
}

// Returns a copy, so the renderers can be started without holding the lock, and a property changed
// meanwhile does not alter the song being opened.
host::RendererSound SoundProperties::Sound() const
{
    std::lock_guard lock(lock_);
    return sound_;
}

}  // namespace velmidi::gst
