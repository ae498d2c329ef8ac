#pragma once
// The plug-in's diagnostic lines, received in-process: the host hands the
// module a sink through velmidi's extension, and every line goes to the
// collector of the thread that called the plug-in (each song renders on a
// thread of its own), or to stderr when that thread collects none.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mox/mox.h"
#include "mox/velmidi.h"

namespace velmidi::host {

struct PluginReport {
    mox::DiagnosticKind kind;
    int port;  // 0-7, or -1 for the whole song
    std::string line;
};

// Collects the lines of the plug-in calls made on this thread while it lives.
class PluginReports {
public:
    PluginReports();
    ~PluginReports();
    PluginReports(const PluginReports&) = delete;
    PluginReports& operator=(const PluginReports&) = delete;

    // What went wrong: every line but the notes.
    const std::vector<PluginReport>& Lines() const { return lines_; }
    // Lines that tell how the song is played, not of a failure (ports folded onto port 0).
    const std::vector<PluginReport>& Notes() const { return notes_; }
    void Add(PluginReport report);
    // Ports reported lost, in port order, each once.
    std::vector<int> LostPorts() const;
    bool Has(mox::DiagnosticKind kind) const;
    // Every line but the notes, joined by "; ".
    std::string Joined() const;

private:
    std::vector<PluginReport> lines_;
    std::vector<PluginReport> notes_;
    PluginReports* outer_;
};

// The sink the plug-in is handed. Owned by the host code that makes it:
// Release never deletes.
class DiagnosticsSink final : public mox::IVelmidiDiagnostics {
public:
    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    void Report(mox::DiagnosticKind kind, std::int32_t port, const char16_t* line) noexcept override;

private:
    std::atomic<std::uint32_t> refCount_{1};
};

}  // namespace velmidi::host
