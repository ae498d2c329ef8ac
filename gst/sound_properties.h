#pragma once
// velmididec's sound properties, named and ranged as fluiddec's where they
// mean the same: soundfont, gain, reverb, chorus, polyphony, engine and
// threads. They reach this element's renderers as velmidi render's sound
// options do (the renderer's own variables, set around this element's Open
// alone); the plug-in's settings file still governs the plug-in. A property
// never set leaves the renderer's own configuration in force.

#include <gst/gst.h>

#include <mutex>

#include "hosting/renderer_variables.h"

namespace velmidi::gst {

// The element's other properties take the ids below this one.
inline constexpr guint kFirstSoundProperty = 5;

// What the sound properties hold, set from the application's thread and
// read by the streaming task when it opens a song.
class SoundProperties {
public:
    static void Install(GObjectClass* objects);
    // False: id is none of these.
    bool Set(guint id, const GValue* value);
    bool Get(guint id, GValue* value) const;
    host::RendererSound Sound() const;  // for the next song opened

private:
    mutable std::mutex lock_;  // guards sound_
    host::RendererSound sound_;
};

}  // namespace velmidi::gst
