// What passes between the plug-in and one renderer process: the link name,
// the renderer kind, the object names, the command line, and how a request
// is handed over.
#include <cstring>

#include "renderer/link_internal.h"

namespace velmidi::renderer {

RendererKind RendererKindOf(const char16_t* rendererPath)
{
    return IsTimidiS4Path(rendererPath) ? RendererKind::TimidiS4 : RendererKind::TimidiCP;
}

// The counter is read last so that two links of one thread differ in it.
void FormatLinkName(char16_t* name, std::size_t units)
{
    const std::uint32_t processId = platform::CurrentProcessId();
    const std::uint32_t threadId = platform::CurrentThreadId();
    const std::uint64_t counter = platform::PerfCounter();
    NewText(name, units)
        .Append(u"velmidi_")
        .AppendHex(processId, 8)
        .AppendHex(threadId, 8)
        .AppendHex(static_cast<std::uint32_t>(counter >> 32), 8)
        .AppendHex(static_cast<std::uint32_t>(counter), 8);
}

void FormatObjectName(char16_t* name, std::size_t units, const char16_t* prefix, const char16_t* linkName)
{
    NewText(name, units).Append(prefix).Append(linkName);
}

namespace {

constexpr char16_t kLinkNameHead[] = u"velmidi_";
constexpr std::size_t kLinkNameHexDigits = 32;  // process, thread, counter high and low

// The text behind prefix when name starts with it, else null.
const char16_t* After(const char16_t* name, const char16_t* prefix)
{
    for (; *prefix != 0; ++name, ++prefix)
        if (*name != *prefix) return nullptr;
    return name;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

bool IsAbandonedObjectName(const char16_t* name)
{
    const char16_t* link = nullptr;
    for (const char16_t* prefix : {kAnswerEventPrefix, kRequestEventPrefix, kMappingPrefix})
        if (link == nullptr) link = After(name, prefix);
    const char16_t* digits = link != nullptr ? After(link, kLinkNameHead) : nullptr;
    if (digits == nullptr) return false;
    std::uint32_t processId = 0;
    for (std::size_t i = 0; i < kLinkNameHexDigits; ++i) {
        const int value = HexValue(digits[i]);
        if (value < 0) return false;
        if (i < 8) processId = processId << 4 | static_cast<std::uint32_t>(value);
    }
    // Exactly our names, and only those whose process is gone (a reused id keeps them, harmlessly).
    return digits[kLinkNameHexDigits] == 0 && processId != platform::CurrentProcessId() &&
           !platform::ProcessExists(processId);
}

void RemoveAbandonedObjects()
{
    platform::RemoveAbandonedObjectNames(IsAbandonedObjectName);
}

// Every argument is quoted, the third one always empty; the process id is
// written as a signed decimal, as the renderer has always read it.
void FormatCommandLine(char16_t* line, std::size_t units, RendererKind kind, const char16_t* rendererPath,
                       const char16_t* songPath, std::uint32_t processId, const char16_t* linkName)
{
    common::Text16Builder text = NewText(line, units);
    text.Append(u'"').Append(rendererPath).Append(u'"');
    if (kind == RendererKind::TimidiS4) text.Append(u" /c");
    text.Append(u" \"").Append(songPath).Append(u"\" \"\" \"");
    text.AppendDecimal(static_cast<std::int32_t>(processId));
    text.Append(u"\" \"").Append(linkName).Append(u'"');
}

void SendRequest(RendererLink& link)
{
    // An answer still pending belongs to an earlier request (a renderer that
    // answered twice): taken away now, it cannot pass for this one's answer.
    const platform::Handle answerEvent = link.answerEvent.Get();
    if (answerEvent != nullptr) platform::WaitAny(&answerEvent, 1, 0);
    // The number goes out before the request, so the renderer reads it with the request's fields.
    if (link.extension != nullptr) PublishSerial(link.extension->requestSerial, ++link.requestSerial);
    platform::SetEvent(link.requestEvent.Get());
}

std::uint32_t AwaitAnswer(RendererLink& link)
{
    // A repeated answer can still arrive after the drain in SendRequest; its
    // number tells it apart, where its fields would pass for this answer's.
    for (std::uint32_t stale = 0;; ++stale) {
        const std::uint32_t result = link.WaitRenderer();
        if (result != kAnswerReady || link.extension == nullptr) return result;
        const std::uint32_t serial = ReadSerial(link.extension->answerSerial);
        if (serial == link.requestSerial) return kAnswerReady;
        if (serial != link.requestSerial - 1 || stale == kMostStaleAnswers) return kAnswerOutOfTurn;
    }
}

void ReadExtensionTag(RendererLink& link)
{
    link.extension = nullptr;
    link.requestSerial = 0;
    ExtensionTag tag;
    std::memcpy(&tag, const_cast<const std::uint8_t*>(link.sharedBlock->rendererOwn), sizeof tag);
    if (tag.magic != kExtensionMagic || tag.version != kExtensionVersion) return;
    // The record must lie past the header, aligned for its 64-bit fields, and inside the view.
    const std::uint32_t offset = tag.recordOffset;
    if (offset < sizeof(SharedBlock) || offset % alignof(ExtensionRecord) != 0 ||
        !FitsInView(offset, sizeof(ExtensionRecord), link.viewSize))
        return;
    link.extension =
        reinterpret_cast<ExtensionRecord*>(reinterpret_cast<std::uint8_t*>(link.sharedBlock) + offset);
    link.requestSerial = ReadSerial(link.extension->answerSerial);
}

}  // namespace velmidi::renderer
