// A renderer that speaks the renderer protocol with a fault of our choosing,
// so that the plug-in's side can be shown to survive it. The fault is the
// program's own file name (the tests link it under that name), optionally
// followed by "-<number>" as its parameter, and ".exe":
//
//   pattern[-24]     blocks of lengths 10000, 0, 4000, 1, 7000 ... whose bytes
//                    count the stream (byte i = i % 251), Stop after
//                    kPatternBytes; -24 answers 24-bit instead of 16-bit
//   silence-<bytes>  endless blocks of zeros of that length, nothing computed
//   silence_spin-<bytes>  the same, polling for requests instead of blocking
//   exit_at_once     ends before its first answer
//   unreachable[-<ms>]  answers the start-up but makes neither object, and
//                    stays until the plug-in's process ends, or ms have passed
//   hang             answers the start-up and the format, then nothing
//   answer_on_cue    as pattern, but the first block answer waits until the
//                    file "<song>.cue" exists
//   exit_on_cue      ends, unanswered, once "<song>.cue" exists after the first
//                    block request. A test writes the cue when the plug-in has
//                    got where it should (the prompt is up, say), so that no
//                    outcome depends on how loaded the machine is
//   linger           as pattern, but never leaves when told to
//   bad_format       offers neither sample width
//   not_playing      does not read Play after the format exchange
//   no_mapping       makes its request event but no mapping
//   small_view       a mapping smaller than the header
//   no_slot          as pattern, with no file-name slot
//   bad_slot         as pattern, with a slot that runs past the view
//   bad_offset-<n>   as pattern, but the second block lies outside the view
//                    (1: runs past its end; 2: wraps around 32 bits)
//   crash-<n>        as pattern, and dies at once on the request after n blocks
//   stdout_junk      as pattern, and prints junk on its stdout at start-up and
//                    before every answer
//   answer_twice     the counting pattern in blocks of 8192 bytes, and every
//                    answer is given twice: again once the plug-in has taken
//                    the first, after which one byte is added to the file
//                    "<song>.answered" so that a test can pace its requests
//   stale_answers    offers velmidi's extension and numbers its answers, and
//                    answers every request after the first block twice:
//                    first again with the previous answer, as soon as the
//                    request has come, then, a moment later, with its own. Its blocks
//                    are the counting pattern in blocks of 8192 bytes
//   truncate-<bytes> as pattern, but after 5 blocks cuts its mapping to that
//                    size and answers without touching the view; leaves when
//                    the mapping cannot be cut (POSIX only)
//   unsealed         publishes an ordinary file, "<song>.plain", as its
//                    mapping (POSIX only)
//   port_crash-<p>   as pattern, but the renderer of a split song's port p
//                    (its file's name ends in the slot, "0p.mid") dies as crash-2
//   rate-<hz>        as pattern, but claims to deliver hz frames a second
//   short-<ms>       silence in blocks of 8192 bytes from the song's first
//                    note on, and Stop that many ms before its last event
//   port_short-<p>   the same, to each port file's last event, but the
//                    renderer of a split song's port p says Stop at song time 3 s
//   flood_child      as hang, but first starts a child (in its own process
//                    group) that writes the answer event without end
//   stderr_child     as pattern, but first writes a line on stderr and starts
//                    a child that holds its stderr for 8 s, as an orphan once
//                    the renderer has left
//
// A child a fault starts writes its process id to "<song>.child".
// The rendererOwn bytes of the shared block count block answers (0-3) and
// restarts (4-7), which the plug-in never reads but the tests do; a renderer
// offering the extension counts them in its record instead. Like a real
// renderer it leaves when the process named on its command line ends.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "renderer/renderer.h"
#include "sequence/sequence.h"
#include "tests/support/code_page_text.h"

namespace {

using velmidi::platform::Handle;
using velmidi::renderer::SharedBlock;
namespace platform = velmidi::platform;
namespace renderer = velmidi::renderer;

constexpr std::uint32_t kSlotOffset = sizeof(SharedBlock);
constexpr std::uint32_t kDataOffset = kSlotOffset + renderer::kNameSlotBytes;
constexpr std::uint32_t kRecordOffset = kDataOffset + 16384;
constexpr std::uint32_t kViewBytes = kRecordOffset + sizeof(renderer::ExtensionRecord);
constexpr std::uint32_t kPatternBytes = 300000;
constexpr std::uint32_t kPatternLengths[] = {10000, 0, 4000, 1, 7000};
constexpr std::uint32_t kEvenBlockBytes = 8192;
constexpr std::int32_t kPlay = -1;
constexpr std::int32_t kStop = -2;

struct Fault {
    std::string name;
    std::uint32_t parameter = 0;
};

struct Renderer {
    Fault fault;
    Handle parent = nullptr;
    Handle answer = nullptr;
    Handle request = nullptr;
    Handle mapping = nullptr;
    SharedBlock* block = nullptr;
    std::size_t viewSize = 0;
    bool playing = false;
    std::uint32_t streamBytes = 0;  // bytes of the song delivered since its start
    std::uint32_t blocks = 0;       // block answers, ever
    std::uint32_t restarts = 0;
    bool spin = false;                            // polls for requests instead of blocking
    bool requestTaken = false;                    // a request already taken off its event
    std::string song;                             // the file named on the command line
    std::FILE* plain = nullptr;                   // unsealed: the ordinary file it publishes
    std::uint32_t claimedRate = 0;                // answered instead of the asked rate; 0 = as asked
    renderer::ExtensionRecord* record = nullptr;  // offers the extension: its record in the view
    std::uint32_t answering = 0;                  // the number of the request being answered
    std::int32_t endMs = -1;                      // timed: the song time it says Stop at; -1 = not timed
    std::uint32_t firstNoteMs = 0;                // timed: where its stream starts
    std::uint32_t endBytes = 0;                   // timed: stream bytes up to endMs
};

template <typename T>
T Read(const T& field)
{
    return *static_cast<const volatile T*>(&field);
}
template <typename T>
void Write(T& field, T value)
{
    *static_cast<volatile T*>(&field) = value;
}

Fault FaultOf(const char* programPath)
{
    std::string name = programPath;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t extension = name.rfind(".exe");
    if (extension != std::string::npos) name.erase(extension);
    Fault fault;
    const std::size_t dash = name.find('-');
    if (dash != std::string::npos) {
        fault.parameter = static_cast<std::uint32_t>(std::strtoul(name.c_str() + dash + 1, nullptr, 10));
        name.erase(dash);
    }
    fault.name = name;
    return fault;
}

bool Is(const Renderer& r, const char* name)
{
    return r.fault.name == name;
}

std::u16string ObjectName(const char16_t* prefix, const std::u16string& linkName)
{
    return std::u16string(prefix) + linkName;
}

// Waits for the next request; false when the plug-in's process has gone.
bool NextRequest(Renderer& r)
{
    const Handle handles[2] = {r.parent, r.request};
    const std::uint32_t timeout = r.spin ? 0 : platform::kInfinite;
    if (r.requestTaken) {
        r.requestTaken = false;
        return true;
    }
    std::uint32_t ready;
    do ready = platform::WaitAny(handles, 2, timeout);
    while (ready == platform::kWaitTimeout);
    return ready == 1;
}

// Sleeps, unless the plug-in's process goes first.
bool Pause(Renderer& r, std::uint32_t ms)
{
    return platform::WaitAny(&r.parent, 1, ms) == platform::kWaitTimeout;
}

// Waits until the file "<song>.cue" exists; false when the plug-in's process
// has gone first.
bool AwaitCue(Renderer& r)
{
    const std::filesystem::path cue = r.song + ".cue";
    for (;;) {
        std::error_code error;
        if (std::filesystem::exists(cue, error)) return true;
        if (!Pause(r, 5)) return false;
    }
}

// The descriptor of an open file whose path contains part, found in
// /proc/self/fd; empty when there is none.
std::filesystem::path OwnDescriptor(const std::string& part)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (!linkError && target.find(part) != std::string::npos) return entry.path();
    }
    return {};
}

// Starts command in the background through the shell, in this process's
// group, noting its id in "<song>.child".
void StartChild(const Renderer& r, const std::string& command)
{
    const std::string line = command + " & echo $! >'" + r.song + ".child'";
    std::system(line.c_str());
}

// A child that writes zeros into the answer event for as long as it lives.
bool StartFlooder(const Renderer& r)
{
    const std::filesystem::path own = OwnDescriptor("TimidiCP_Open");
    if (own.empty()) return false;
    const std::string path =
        "/proc/" + std::to_string(platform::CurrentProcessId()) + "/fd/" + own.filename().string();
    StartChild(r, "exec cat /dev/zero >" + path);
    return true;
}

// Cuts the mapping under the plug-in's view: the platform's memfd, or the
// file in the private folder where a mapping is an ordinary file.
bool TruncateMapping(Renderer& r)
{
    std::filesystem::path mapping = OwnDescriptor("memfd:");
    if (mapping.empty()) mapping = OwnDescriptor("TimidiCP_Memory");
    std::error_code error;
    if (!mapping.empty()) std::filesystem::resize_file(mapping, r.fault.parameter, error);
    return !mapping.empty() && !error;
}

std::filesystem::path PrivateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "velmidi";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::string real, effective;
        fields >> real >> effective;
        return std::filesystem::path("/tmp") / ("velmidi-" + effective);
    }
    return {};
}

// Puts an ordinary file of the view's size in the place of the mapping the
// platform published. Where the published name is the mapping file itself
// (as large as the view), it is an ordinary file already and stays.
bool PublishPlainFile(Renderer& r, const std::u16string& linkName)
{
    const std::filesystem::path plain = r.song + ".plain";
    std::ofstream(plain, std::ios::binary).close();
    std::error_code error;
    std::filesystem::resize_file(plain, r.viewSize, error);
    r.plain = std::fopen(plain.string().c_str(), "r+b");
    if (error || r.plain == nullptr) return false;
    const std::filesystem::path descriptor = OwnDescriptor(std::filesystem::canonical(plain).string());
    const std::u16string name = ObjectName(renderer::kMappingPrefix, linkName);
    const std::filesystem::path published = PrivateFolder() / std::string(name.begin(), name.end());
    if (descriptor.empty() || std::filesystem::file_size(published, error) == r.viewSize) return !error;
    std::ofstream(published, std::ios::trunc) << descriptor.filename().string() << "\n";
    return true;
}

bool MakeObjects(Renderer& r, const std::u16string& linkName)
{
    r.answer = platform::OpenEvent(ObjectName(renderer::kAnswerEventPrefix, linkName).c_str());
    r.request = platform::CreateAutoResetEvent(ObjectName(renderer::kRequestEventPrefix, linkName).c_str());
    if (r.answer == nullptr || r.request == nullptr) return false;
    if (Is(r, "no_mapping")) return true;
    const std::uint32_t silenceBytes = Is(r, "silence") ? r.fault.parameter : 0;
    const std::uint32_t size = Is(r, "small_view") ? 16 : kViewBytes + silenceBytes;
    r.mapping = platform::CreateMapping(ObjectName(renderer::kMappingPrefix, linkName).c_str(), size);
    if (r.mapping == nullptr) return false;
    r.block = static_cast<SharedBlock*>(platform::MapView(r.mapping, &r.viewSize));
    if (r.block == nullptr || r.viewSize < sizeof(SharedBlock)) return true;
    std::uint32_t slot = kSlotOffset;
    if (Is(r, "no_slot")) slot = 0;
    if (Is(r, "bad_slot")) slot = static_cast<std::uint32_t>(r.viewSize - 100);
    Write(r.block->nameOffset, slot);
    if (Is(r, "stale_answers")) {
        r.record = reinterpret_cast<renderer::ExtensionRecord*>(reinterpret_cast<std::uint8_t*>(r.block) +
                                                                kRecordOffset);
        const renderer::ExtensionTag tag{renderer::kExtensionMagic, renderer::kExtensionVersion,
                                         static_cast<std::uint16_t>(kRecordOffset)};
        std::memcpy(r.block->rendererOwn, &tag, sizeof tag);
    }
    return !Is(r, "unsealed") || PublishPlainFile(r, linkName);
}

void AnswerFormat(Renderer& r)
{
    const std::uint32_t rate = Read(r.block->sampleRate);
    Write(r.block->sampleRate, r.claimedRate != 0 ? r.claimedRate : rate == 48000u ? 48000u : 44100u);
    std::uint32_t flags = Is(r, "pattern") && r.fault.parameter == 24 ? 4u : 2u;
    if (Is(r, "bad_format")) flags = 1;
    Write(r.block->formatFlags, flags);
    if (r.endMs >= 0) {
        const std::uint64_t ms =
            static_cast<std::uint64_t>(std::max<std::int64_t>(r.endMs - r.firstNoteMs, 0));
        r.endBytes = static_cast<std::uint32_t>(ms * Read(r.block->sampleRate) / 1000 * 4);
    }
    r.playing = !Is(r, "not_playing");
    Write(r.block->command, r.playing ? kPlay : kStop);
}

// The song's first note and its last event, as a real renderer finds them.
bool ReadSongTimes(Renderer& r, std::int32_t* lastEventMs)
{
    std::ifstream in(r.song, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    velmidi::sequence::SmfSequence seq;
    if (!seq.Load(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                  static_cast<std::uint32_t>(bytes.size())) ||
        !seq.MergeTracks(velmidi::sequence::MergeExtent::WholeFile))
        return false;
    for (std::int32_t i = 0; i < seq.eventCount; ++i) {
        if (seq.events[i].kind == velmidi::sequence::EventKind::NoteOn) {
            r.firstNoteMs = static_cast<std::uint32_t>(seq.events[i].timeMs);
            break;
        }
    }
    *lastEventMs = seq.endTimeMs;
    return true;
}

void CountAnswers(Renderer& r)
{
    std::uint8_t* counts = r.record != nullptr ? r.record->reserved : r.block->rendererOwn;
    std::memcpy(counts, &r.blocks, 4);
    std::memcpy(counts + 4, &r.restarts, 4);
}

// The next block of the counting pattern, or of silence.
void WriteBlock(Renderer& r)
{
    std::uint8_t* view = reinterpret_cast<std::uint8_t*>(r.block);
    std::uint32_t length;
    if (Is(r, "silence")) {
        length = r.fault.parameter;
    } else if (r.endMs >= 0) {
        length = std::min(kEvenBlockBytes, r.endBytes - r.streamBytes);
        std::memset(view + kDataOffset, 0, length);
    } else {
        const bool even = Is(r, "answer_twice") || Is(r, "stale_answers");
        length = even ? kEvenBlockBytes : kPatternLengths[r.blocks % 5];
        if (length > kPatternBytes - r.streamBytes) length = kPatternBytes - r.streamBytes;
        for (std::uint32_t i = 0; i < length; ++i) view[kDataOffset + i] = (r.streamBytes + i) % 251;
    }
    std::uint32_t offset = kDataOffset;
    if (Is(r, "bad_offset") && r.blocks == 1) {
        offset = r.fault.parameter == 2 ? 0xFFFFFFF0u : static_cast<std::uint32_t>(r.viewSize - 8);
        length = 0x40;
    }
    Write(r.block->dataOffset, offset);
    Write(r.block->dataLength, length);
    r.streamBytes += length;
    ++r.blocks;
    if (!Is(r, "silence") && r.streamBytes >= (r.endMs >= 0 ? r.endBytes : kPatternBytes)) {
        r.playing = false;
        Write(r.block->command, kStop);
    }
}

// One request after the format exchange; false when the renderer leaves.
bool Serve(Renderer& r)
{
    if (Is(r, "hang")) return Pause(r, platform::kInfinite);
    if (Is(r, "flood_child")) return StartFlooder(r) && Pause(r, platform::kInfinite);
    // Nothing of the view is touched once it may be gone.
    if (Is(r, "truncate") && r.blocks >= 5) return TruncateMapping(r);
    if (Is(r, "crash") && r.blocks >= r.fault.parameter) std::_Exit(3);
    if (Is(r, "answer_on_cue") && r.blocks == 0 && !AwaitCue(r)) return false;
    if (Is(r, "exit_on_cue")) {
        AwaitCue(r);
        return false;
    }
    const std::int32_t command = Read(r.block->command);
    if (command == kStop) {
        if (!r.playing && !Is(r, "linger")) return false;  // told to leave
        r.playing = false;
    } else if (!r.playing) {
        r.playing = true;  // restart: a real renderer would open the slot's file
        r.streamBytes = 0;
        ++r.restarts;
    } else {
        WriteBlock(r);
    }
    CountAnswers(r);
    return true;
}

// Waits until the plug-in has taken the answer (one the renderer takes back
// while looking is given again), then answers once more: a stale answer,
// pending before the plug-in's next request.
void AnswerAgain(Renderer& r)
{
    for (;;) {
        if (!Pause(r, 1)) return;
        if (platform::WaitAny(&r.answer, 1, 0) != 0) break;
        platform::SetEvent(r.answer);
        if (platform::WaitAny(&r.request, 1, 0) == 0) {
            r.requestTaken = true;  // the plug-in has moved on: nothing stale to give
            return;
        }
    }
    platform::SetEvent(r.answer);
    std::ofstream(r.song + ".answered", std::ios::app) << 'x';
}

void TakeRequestNumber(Renderer& r)
{
    if (r.record != nullptr)
        r.answering = std::atomic_ref<std::uint32_t>(r.record->requestSerial).load(std::memory_order_acquire);
}

constexpr char kJunk[] = "velmidi faulty renderer junk on stdout\n";

// The previous answer once more, while this request waits for its own: an
// answer the plug-in can only tell from its number.
void AnswerStale(Renderer& r)
{
    platform::SetEvent(r.answer);
    Pause(r, 2);
}

void Answer(Renderer& r)
{
    if (Is(r, "stdout_junk")) {
        std::fputs(kJunk, stdout);
        std::fflush(stdout);
    }
    if (r.record != nullptr)
        std::atomic_ref<std::uint32_t>(r.record->answerSerial).store(r.answering, std::memory_order_release);
    platform::SetEvent(r.answer);
    if (Is(r, "answer_twice")) AnswerAgain(r);
}

int Run(Renderer& r, const std::u16string& linkName)
{
    if (Is(r, "stdout_junk")) std::fputs(kJunk, stdout);
    if (Is(r, "exit_at_once")) return 0;
    if (Is(r, "unreachable")) {
        r.answer = platform::OpenEvent(ObjectName(renderer::kAnswerEventPrefix, linkName).c_str());
        if (r.answer == nullptr) return 4;
        platform::SetEvent(r.answer);
        Pause(r, r.fault.parameter != 0 ? r.fault.parameter : platform::kInfinite);
        return 5;
    }
    if (!MakeObjects(r, linkName)) return 4;
    platform::SetEvent(r.answer);
    if (r.block == nullptr || r.viewSize < sizeof(SharedBlock)) {
        // Nothing to talk through. Leave once the plug-in has had ample time
        // to look for the objects, so that it fails there and not earlier.
        Pause(r, 300);
        return 5;
    }
    if (!NextRequest(r)) return 0;
    TakeRequestNumber(r);
    AnswerFormat(r);
    Answer(r);
    while (NextRequest(r)) {
        // After a block: the stale answer then names a block the plug-in has had.
        if (r.record != nullptr && r.blocks > 0) AnswerStale(r);
        TakeRequestNumber(r);
        if (!Serve(r)) break;
        Answer(r);
    }
    return 0;
}

// The split path names each port's file after its slot: "...0p.mid".
bool PlaysPort(const Renderer& r)
{
    std::string tail = std::to_string(r.fault.parameter);
    tail.insert(0, 1, '0');
    tail += ".mid";
    return r.song.size() >= tail.size() &&
           r.song.compare(r.song.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // renderer [/c] song "" pid linkName
    if (argc < 5) return 2;
    Renderer r;
    r.fault = FaultOf(argv[0]);
    r.song = argv[argc - 4];
    if (r.fault.name == "silence_spin") {
        r.fault.name = "silence";
        r.spin = true;
    }
    if (r.fault.name == "rate") {
        r.fault.name = "pattern";
        r.claimedRate = r.fault.parameter;
        r.fault.parameter = 0;
    }
    if (r.fault.name == "stderr_child") {
        r.fault.name = "pattern";
        std::fputs("faulty renderer: a line on stderr\n", stderr);
        StartChild(r, "exec sleep 8");
    }
    if (r.fault.name == "port_crash") r.fault = PlaysPort(r) ? Fault{"crash", 2} : Fault{"pattern", 0};
    if (r.fault.name == "short" || r.fault.name == "port_short") {
        std::int32_t lastEventMs = 0;
        if (!ReadSongTimes(r, &lastEventMs)) return 4;
        r.endMs = r.fault.name == "short" ? lastEventMs - static_cast<std::int32_t>(r.fault.parameter)
                  : PlaysPort(r)          ? 3000
                                          : lastEventMs;
    }
    r.parent =
        platform::OpenProcessForWait(static_cast<std::uint32_t>(std::strtoul(argv[argc - 2], nullptr, 10)));
    if (r.parent == nullptr) return 3;
    const int code = Run(r, velmidi::testing::FromCodePage(argv[argc - 1]));
    if (r.block != nullptr) platform::UnmapView(r.block, r.viewSize);
    for (Handle h : {r.mapping, r.request, r.answer, r.parent})
        if (h != nullptr) platform::CloseHandle(h);
    if (r.plain != nullptr) {
        std::fclose(r.plain);
        std::filesystem::remove(r.song + ".plain");
    }
    return code;
}
