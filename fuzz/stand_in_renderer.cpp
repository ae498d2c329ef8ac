// The stand-in renderer: the platform functions that the renderer link and
// the decoders call, answering from the fuzzed script. Each request the link
// sends takes one step of the script: answer with some header fields
// rewritten, end the process, or hang until the prompt ends it.
#include "fuzz/stand_in_renderer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace velmidi::platform {

enum class ObjectKind : std::uint8_t { Process, AnswerEvent, RequestEvent, Mapping, ManualEvent, Thread };

struct Object {
    ObjectKind kind;
    Object* process = nullptr;  // a request event's renderer
    Object* answer = nullptr;   // a process's answer event, while the link holds it
    Object* mapping = nullptr;  // a process's mapping, while the link holds it
    bool ready = false;         // an event that is set, a process that has ended
    std::uint8_t* view = nullptr;
    std::size_t viewSize = 0;
    char16_t linkName[128] = {};
};

}  // namespace velmidi::platform

namespace velmidi::fuzz {

namespace {

using platform::Object;
using platform::ObjectKind;

struct Run {
    const std::uint8_t* script = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;
    int openHandles = 0;
    std::uint64_t clock = 0;
    std::vector<std::uint8_t*> views;  // freed at the end of the run
    std::vector<Object*> processes;
    std::vector<Object*> answers;  // answer events not yet closed
};
Run run;

std::uint8_t NextByte()
{
    return run.next < run.size ? run.script[run.next++] : 0xFF;
}

bool ScriptLeft()
{
    return run.next < run.size;
}

std::uint32_t NextWord()
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{NextByte()} << (8 * i);
    return value;
}

Object* NewObject(ObjectKind kind)
{
    ++run.openHandles;
    return new Object{kind};
}

bool EndsWith(const char16_t* text, const char16_t* tail)
{
    std::size_t a = 0, b = 0;
    while (text[a] != 0) ++a;
    while (tail[b] != 0) ++b;
    return b != 0 && a >= b && std::memcmp(text + a - b, tail, b * sizeof(char16_t)) == 0;
}

Object* ProcessOfName(const char16_t* name)
{
    for (Object* p : run.processes)
        if (EndsWith(name, p->linkName)) return p;
    return nullptr;
}

// What the renderer writes into the header before it answers: a mask of the
// fields, then each field named by the mask.
void WriteAnswer(Object& process)
{
    Object* mapping = process.mapping;
    const std::uint8_t mask = NextByte();
    std::uint32_t fields[8] = {};
    for (int i = 0; i < 8; ++i)
        if ((mask & (1u << i)) != 0) fields[i] = NextWord();
    if (mapping == nullptr || mapping->view == nullptr || mapping->viewSize < 32) return;
    // command, dataOffset, dataLength, sampleRate, formatFlags, nameOffset at their header offsets
    constexpr std::size_t kOffsets[6] = {0, 4, 8, 12, 16, 28};
    for (int i = 0; i < 6; ++i)
        if ((mask & (1u << i)) != 0) std::memcpy(mapping->view + kOffsets[i], &fields[i], 4);
}

// One step of the renderer, taken at its start and at every request.
void Step(Object& process)
{
    if (process.ready) return;  // an ended renderer answers nothing
    if (!ScriptLeft()) {
        process.ready = true;
        return;
    }
    const std::uint8_t op = NextByte() % 8;
    if (op == 5) {
        process.ready = true;
    } else if (op != 6) {
        WriteAnswer(process);
        if (process.answer != nullptr) process.answer->ready = true;
    }
}

bool IsReady(Object* h)
{
    if (h == nullptr) return false;
    switch (h->kind) {
        case ObjectKind::Process:
        case ObjectKind::Thread:
            return h->ready || h->kind == ObjectKind::Thread;
        case ObjectKind::AnswerEvent:
            if (!h->ready) return false;
            h->ready = false;
            return true;
        case ObjectKind::ManualEvent:
            return h->ready;
        default:
            return false;
    }
}

}  // namespace

void BeginStandIn(const std::uint8_t* script, std::size_t size)
{
    run = Run{};
    run.script = script;
    run.size = size;
}

int OpenStandInHandles()
{
    return run.openHandles;
}

void EndStandIn()
{
    for (std::uint8_t* view : run.views) std::free(view);
    for (Object* p : run.processes) delete p;
    run = Run{};
}

}  // namespace velmidi::fuzz

namespace velmidi::platform {

using fuzz::NextByte;
using fuzz::run;

char16_t PathSeparator()
{
    return u'/';
}

int WideToAnsi(const char16_t* text, char* out, int outBytes)
{
    int i = 0;
    for (; i + 1 < outBytes && text[i] != 0; ++i) out[i] = static_cast<char>(text[i] & 0x7F);
    if (outBytes > 0) out[i] = 0;
    return text[i] == 0 ? i + 1 : 0;
}

bool SpawnHidden(const char16_t*, const char16_t*, const char16_t* const* argv, int argc, ProcessInfo* out)
{
    if (NextByte() % 8 == 7) return false;
    // The process object lives for the whole run: the link may wait on it after closing it.
    Object* process = new Object{ObjectKind::Process};
    ++run.openHandles;
    const char16_t* linkName = argv[argc - 1];
    for (int i = 0; i < 127 && linkName[i] != 0; ++i) process->linkName[i] = linkName[i];
    run.processes.push_back(process);
    for (Object* answer : run.answers)
        if (fuzz::EndsWith(answer->linkName, process->linkName)) process->answer = answer;
    *out = ProcessInfo{process, nullptr, 7000u + static_cast<std::uint32_t>(run.processes.size()), 0};
    fuzz::Step(*process);
    return true;
}

bool TerminateProcess(Handle process, std::uint32_t)
{
    if (process != nullptr) process->ready = true;
    return process != nullptr;
}

std::uint32_t CurrentProcessId()
{
    return 4242;
}

std::uint32_t CurrentThreadId()
{
    return 1;
}

std::uint64_t PerfCounter()
{
    return run.clock += 1000;
}

std::uint64_t PerfFrequency()
{
    return 1000000;
}

Handle CreateAutoResetEvent(const char16_t* name)
{
    if (NextByte() == 0xFE) return nullptr;
    Object* event = fuzz::NewObject(ObjectKind::AnswerEvent);
    for (int i = 0; i < 127 && name[i] != 0; ++i) event->linkName[i] = name[i];
    run.answers.push_back(event);
    return event;
}

Handle CreateManualResetEvent()
{
    return fuzz::NewObject(ObjectKind::ManualEvent);
}

Handle OpenEvent(const char16_t* name)
{
    Object* process = fuzz::ProcessOfName(name);
    if (process == nullptr || NextByte() == 0xFE) return nullptr;
    Object* event = fuzz::NewObject(ObjectKind::RequestEvent);
    event->process = process;
    return event;
}

bool SetEvent(Handle event)
{
    if (event == nullptr) return false;
    if (event->kind == ObjectKind::RequestEvent) {
        fuzz::Step(*event->process);
    } else {
        event->ready = true;
    }
    return true;
}

Handle OpenMapping(const char16_t* name, Handle creator)
{
    Object* process = fuzz::ProcessOfName(name);
    if (process == nullptr || process != creator) return nullptr;
    const std::size_t size = std::size_t{NextByte()} | std::size_t{NextByte()} << 8;
    if (size == 0) return nullptr;
    Object* mapping = fuzz::NewObject(ObjectKind::Mapping);
    mapping->viewSize = size;
    // Exactly the size offered, so that any read past it is caught.
    mapping->view = static_cast<std::uint8_t*>(std::malloc(size));
    for (std::size_t i = 0; i < size; ++i) mapping->view[i] = static_cast<std::uint8_t>(i * 7 + 1);
    run.views.push_back(mapping->view);
    mapping->process = process;
    process->mapping = mapping;
    return mapping;
}

void* MapView(Handle mapping, std::size_t* sizeBytes)
{
    if (mapping == nullptr || mapping->view == nullptr) return nullptr;
    *sizeBytes = mapping->viewSize;
    return mapping->view;
}

void UnmapView(void*, std::size_t) {}

void RemoveObjectName(const char16_t*) {}

std::uint32_t WaitAny(const Handle* handles, std::uint32_t count, std::uint32_t timeoutMs)
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (fuzz::IsReady(handles[i])) return i;
    (void)timeoutMs;
    return kWaitTimeout;
}

void CloseHandle(Handle handle)
{
    if (handle == nullptr) return;
    --run.openHandles;
    if (handle->kind == ObjectKind::Process) return;
    // The view may outlive its handle; the renderer keeps writing to it only while both are open.
    for (Object* p : run.processes) {
        if (p->answer == handle) p->answer = nullptr;
        if (p->mapping == handle) p->mapping = nullptr;
    }
    std::erase(run.answers, handle);
    delete handle;
}

Handle StartThread(ThreadRoutine routine, void* argument, std::uint32_t* threadId)
{
    // The prompt runs to its answer at once: the stand-in's user is never slow.
    routine(argument);
    if (threadId != nullptr) *threadId = 2;
    return fuzz::NewObject(ObjectKind::Thread);
}

void EnsureMessageQueue() {}

std::int32_t ShowMessageBox(const char16_t*, const char16_t*, std::uint32_t)
{
    // No, now and then; Yes once the script has run out, so every hang ends.
    return fuzz::ScriptLeft() && NextByte() % 4 == 0 ? kIdNo : kIdYes;
}

bool PostQuit(std::uint32_t)
{
    return true;
}

bool DeleteFile(const char16_t*)
{
    return true;
}

std::uint32_t LastErrorCode()
{
    return 24;
}

void ErrorText(std::uint32_t, char16_t* buffer, std::uint32_t units)
{
    if (units != 0) buffer[0] = 0;
}

// The stand-in's one error code stands for running out of descriptors, so that message is built too.
ResourceLimit LimitReachedBy(std::uint32_t code)
{
    return code == 24 ? ResourceLimit::OpenFiles : ResourceLimit::None;
}

bool ProcessExists(std::uint32_t)
{
    return false;
}

void RemoveAbandonedObjectNames(FileNameFilter) {}

void WriteDebugLine(const char16_t*) {}

bool DescribeObjectFolderProblem(char16_t*, std::uint32_t)
{
    return false;
}

}  // namespace velmidi::platform
