#pragma once
// The watch over every song being rendered. While the plug-in blocks in a
// wait for a renderer the host's own thread cannot act, so a watcher thread
// does: when the run is interrupted, or a song's stream has not moved for
// its stall timeout, it stops that song's renderers (the children of the
// thread rendering it), and the plug-in's wait ends as if they had died.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmidi::host {

class RenderWatch {
public:
    // Watches the calling thread's renderers from now on; stallSeconds 0
    // waits for ever (an interrupt still stops them).
    explicit RenderWatch(double stallSeconds);
    ~RenderWatch();
    RenderWatch(const RenderWatch&) = delete;
    RenderWatch& operator=(const RenderWatch&) = delete;

    // The stream has reached songSeconds: the stall clock starts again.
    void Progress(double songSeconds);
    // Nobody asks for the stream now (a paused player): the stall clock stands
    // still until the next Progress, which is due when the asking resumes.
    void Rest();
    bool Stalled() const;
    double StalledAtSeconds() const;             // song time of the last progress before the stall
    std::vector<std::uint32_t> Stopped() const;  // ids of the renderers the watch stopped

    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
};

class PluginReports;

// The renderers a stall stopped, as a message names them: the plug-in's own
// line on the one it waited for when it gave one, else the renderer
// (rendererName) and the processes the watch stopped.
std::string StoppedRenderers(const RenderWatch& watch, const PluginReports& reports,
                             const std::string& rendererName);

}  // namespace velmidi::host
