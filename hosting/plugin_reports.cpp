// The plug-in's lines, per calling thread.
#include "hosting/plugin_reports.h"

#include <algorithm>
#include <cstdio>

#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Routes each diagnostic line to the innermost PluginReports alive on the thread that reports it,
// or to stderr if there is none. The collectors of a thread form a stack: current is its top and
// outer_ links each to the one below. DiagnosticsSink::Report converts the line and passes it to
// Add, which parts notes from failures; the queries then look at the failures.
thread_local PluginReports* current = nullptr;

}  // namespace

PluginReports::PluginReports() : outer_(current)
{
    current = this;
}

PluginReports::~PluginReports()
{
    // Restores the collector that was active before. This works only if collectors end on the
    // thread that made them, in reverse order of creation, as local objects do.
    current = outer_;
}

void PluginReports::Add(PluginReport report)
{
    // Because these go to notes_, Has(PortsFolded) is false and Joined leaves them out.
    if (report.kind == mox::DiagnosticKind::PortsFolded) {
        notes_.push_back(std::move(report));
    } else {
        lines_.push_back(std::move(report));
    }
}

std::vector<int> PluginReports::LostPorts() const
{
    std::vector<int> ports;
    // Port -1 stands for the whole song and names no single port, so it is passed over.
    for (const PluginReport& report : lines_)
        if (report.kind == mox::DiagnosticKind::RendererLost && report.port >= 0)
            ports.push_back(report.port);
    // std::unique drops only neighbouring duplicates, hence the sort: 3, 1, 3 becomes 1, 3, 3 and
    // then 1, 3.
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

bool PluginReports::Has(mox::DiagnosticKind kind) const
{
    return std::any_of(lines_.begin(), lines_.end(),
                       [kind](const PluginReport& r) { return r.kind == kind; });
}

std::string PluginReports::Joined() const
{
    std::string text;
    // The separator is added once text holds something, so "a" and "b" give "a; b", and no lines
    // give an empty string.
    for (const PluginReport& report : lines_) text += (text.empty() ? "" : "; ") + report.line;
    return text;
}

mox::MoxStatus DiagnosticsSink::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    if (out == nullptr) return mox::E_INVALIDARG;
    if (iid != nullptr &&
        (mox::SameGuid(*iid, mox::kIidIVelmidiDiagnostics) || mox::SameGuid(*iid, mox::kIidIUnknown))) {
        *out = static_cast<mox::IVelmidiDiagnostics*>(this);
        AddRef();
        return mox::S_OK;
    }
    *out = nullptr;
    return mox::E_NOINTERFACE;
}

void DiagnosticsSink::Report(mox::DiagnosticKind kind, std::int32_t port, const char16_t* line) noexcept
{
    // Converting and storing the line can allocate and throw, which must not leave a noexcept
    // method called from the plug-in.
    try {
        std::string text = ToUtf8(line);
        if (current != nullptr) {
            current->Add({kind, port, std::move(text)});
        } else {
            std::fprintf(stderr, "velmidi: the plug-in says: %s\n", text.c_str());
        }
    } catch (...) {
        // Out of memory for a report line: the failure still shows in the result.
    }
}

}  // namespace velmidi::host
