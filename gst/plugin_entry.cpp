// The GStreamer plug-in module: registers velmididec and remembers where the
// module lies, so the element finds the plug-in and the renderer beside it.
#include <gst/gst.h>

#include <filesystem>

#include "gst/velmidi_dec.h"

namespace {

gboolean RegisterElements(GstPlugin* plugin)
{
    const gchar* file = gst_plugin_get_filename(plugin);
    if (file != nullptr) velmidi::gst::SetElementFolder(std::filesystem::path(file).parent_path().string());
    return gst_element_register(plugin, velmidi::gst::kElementName, velmidi::gst::kElementRank,
                                velmidi::gst::VelmidiDecType());
}

}  // namespace

#define PACKAGE "velmidi"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velmidi,
                  "MIDI songs played through the velmidi.mox decoder plug-in", RegisterElements, "0.8",
                  GST_LICENSE_UNKNOWN, "velmidi", "velmidi")
