#pragma once
// What the velmididec element keeps between its pads' threads, and the
// streaming task that plays the song once upstream has delivered it whole.

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gst/song_decoder.h"
#include "gst/sound_properties.h"
#include "hosting/render_watch.h"

namespace velmidi::gst {

// As long as a renderer may keep the stream from moving before it is stopped, as velmidi's --stall-timeout.
inline constexpr double kDefaultStallSeconds = 30.0;

// The streaming task owns decoder and the pending events; the seek handler
// hands it targets through seekNs under lock.
struct DecoderState {
    std::vector<std::uint8_t> bytes;  // the song as gathered; sink thread until upstream ends
    std::atomic<bool> gathered{false};
    std::unique_ptr<SongDecoder> decoder;
    std::atomic<bool> failed{false};  // the task posted an error and sent EOS
    std::mutex lock;                  // guards segment, seekNs, newSegment and seqnum
    GstSegment segment;               // output, TIME
    std::optional<guint64> seekNs;    // a target the task has not reached yet
    bool newSegment = true;
    guint32 seqnum = 0;                  // of the seek behind the next segment
    std::atomic<guint64> positionNs{0};  // song time of the next frame
    guint64 originNs = 0;                // the decoder's position of the stream's first frame
    std::atomic<gint64> durationNs{-1};  // -1 until the song is open
    GstCaps* pendingCaps = nullptr;      // owned; sent before the first segment
    GstTagList* pendingTags = nullptr;   // owned; sent after it
    std::string said;                    // the plug-in's lines so far, joined by "; "
    std::atomic<double> stallSeconds{kDefaultStallSeconds};  // the stall-timeout property; 0 = for ever
    std::vector<std::string> settings;         // the settings property, "Key=Value" each; guarded by lock
    std::atomic<int> loops{-1};                // the loops property; -1 = as the settings say
    std::atomic<double> fadeSeconds{-1.0};     // the fade property; below 0 = as the settings say
    SoundProperties sound;                     // the sound properties, for the renderers of the next song
    std::unique_ptr<host::RenderWatch> watch;  // made on the streaming thread, whose renderers it stops

    DecoderState() { Reset(); }
    ~DecoderState() { Reset(); }
    void Reset();  // back to a new element: decoder, renderers and a temporary song released
};

// The folder of libgstvelmidi.so, set when the module registers.
std::string& ElementFolder();

}  // namespace velmidi::gst

// The element's instance. A plain struct: GObject lays it out and zeroes it.
struct VelmidiDec {
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    velmidi::gst::DecoderState* state;  // owned; made in init, freed in finalize
};

namespace velmidi::gst {

// One turn of the source pad's task: opens the song on the first, then
// applies a pending seek and pushes the next block, or EOS at the end.
void StreamLoop(gpointer element);

}  // namespace velmidi::gst
