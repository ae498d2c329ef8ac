#pragma once
// velmididec: a GStreamer decoder from audio/midi (and RMID) to audio/x-raw
// that plays the song through velmidi.mox, as a media player does.

#include <gst/gst.h>

#include <string>

namespace velmidi::gst {

inline constexpr char kElementName[] = "velmididec";
// Above midiparse (primary), so that decodebin and playbin choose this element.
inline constexpr guint kElementRank = GST_RANK_PRIMARY + 1;

GType VelmidiDecType();
// The folder of libgstvelmidi.so, where velmidi.mox and the renderer are looked for.
void SetElementFolder(const std::string& folder);

}  // namespace velmidi::gst
