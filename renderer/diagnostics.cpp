// The plug-in's reports: one line per event to the host's sink, or to the
// platform's debug output when the host offered none, and the decoder's
// report of each port for a host that asks.
#include <cstdlib>
#include <cstring>

#include "renderer/link_internal.h"

namespace velmidi::renderer {

namespace {

constexpr char16_t kOwnName[] = u"velmidi.mox: ";

// The report's record of a port; the song's one stream is port 0's.
mox::PortReport* PortOf(OpenReport* report, std::int32_t port)
{
    if (report == nullptr || port >= mox::kPortCount) return nullptr;
    return &report->report.ports[port < 0 ? 0 : port];
}

}  // namespace

Diagnostics::Diagnostics(mox::IVelmidiDiagnostics* sink) : sink_(sink)
{
    if (sink_ != nullptr) sink_->AddRef();
}

Diagnostics::Diagnostics(const Diagnostics& other) : Diagnostics(other.sink_)
{
    report_ = other.report_;
}

Diagnostics& Diagnostics::operator=(const Diagnostics& other)
{
    // AddRef first: other may hold the only other reference to the same sink.
    if (other.sink_ != nullptr) other.sink_->AddRef();
    if (sink_ != nullptr) sink_->Release();
    sink_ = other.sink_;
    report_ = other.report_;
    return *this;
}

Diagnostics::~Diagnostics()
{
    if (sink_ != nullptr) sink_->Release();
}

void Diagnostics::Report(mox::DiagnosticKind kind, std::int32_t port, const char16_t* line) const
{
    // A port's first failure is its fate; how a song is played (ports folded
    // onto port 0) is no failure.
    mox::PortReport* kept = PortOf(report_, port);
    const bool failure = kind != mox::DiagnosticKind::None && kind != mox::DiagnosticKind::PortsFolded;
    if (kept != nullptr && failure && kept->failure == mox::DiagnosticKind::None) {
        kept->failure = kind;
        NewText(kept->why, mox::kWhyUnits).Append(line);
    }
    if (sink_ != nullptr) {
        sink_->Report(kind, port, line);
        return;
    }
    char16_t text[kReportUnits + 16];
    NewText(text, kReportUnits + 16).Append(kOwnName).Append(line);
    platform::WriteDebugLine(text);
}

void Diagnostics::NoteStreamEnd(std::int32_t port, std::int32_t songMs) const
{
    mox::PortReport* kept = PortOf(report_, port);
    if (kept != nullptr && kept->streamEndMs < 0) kept->streamEndMs = songMs;
}

void Diagnostics::NoteStreamRestart(std::int32_t port) const
{
    mox::PortReport* kept = PortOf(report_, port);
    if (kept != nullptr) kept->streamEndMs = -1;
}

OpenReport::OpenReport()
{
    std::memset(&report, 0, sizeof report);
    report.size = sizeof report;
    report.song.size = sizeof report.song;
    for (mox::PortReport& port : report.ports) port.streamEndMs = -1;
}

OpenReport::~OpenReport()
{
    std::free(cuts);
}

common::Text16Builder NewReportText(char16_t* line)
{
    return NewText(line, kReportUnits);
}

void RendererLink::ReportFailure(const char16_t* what, mox::DiagnosticKind kind) const
{
    char16_t line[kReportUnits];
    common::Text16Builder text = NewText(line, kReportUnits);
    if (port >= 0) text.Append(u"port ").AppendDecimal(port).Append(u": ");
    text.Append(u"the renderer ").Append(rendererPath);
    if (processInfo.processId != 0)
        text.Append(u" (process ")
            .AppendDecimal(static_cast<std::int64_t>(processInfo.processId))
            .Append(u")");
    text.Append(u" ").Append(what);
    diagnostics.Report(kind, port, line);
}

}  // namespace velmidi::renderer
