// The output formats by name and extension.
#include "host/audio_format.h"

#include <system_error>

#include <algorithm>
#include <cctype>

#include "hosting/exit_codes.h"

namespace velmidi::host {
namespace {

// Turns what the user asked for, through --format, --quality and the output's name, into one
// AudioFormat, and refuses combinations that no encoder could honour. Two constant tables drive
// the parsing, the extension lookup and the names shown in messages. ParseFormatWord fills a
// FormatRequest, and ChooseContainer merges it with the extension into a container, an encoding
// and a quality. The encoding may still be Native at that point, so ResolveEncoding has to run
// once the decoder's bit depth is known and before samples are written. Refusals are thrown as
// HostError with the Usage code.
struct ContainerName {
    const char* word;
    Container container;
    const char* extension;  // the first one of a container is the one it is given
    const char* shown;
};

// Order matters: lookups by container stop at the first row, so ".wav" comes before ".wave" and
// ".ogg" before ".oga". Rows that repeat a word must name the same container, because
// ParseFormatWord lets the last match win.
constexpr ContainerName kContainers[] = {
    {"wav", Container::Wav, ".wav", "WAV"},
    {"wav", Container::Wav, ".wave", "WAV"},
    {"flac", Container::Flac, ".flac", "FLAC"},
    {"ogg", Container::Vorbis, ".ogg", "Ogg Vorbis"},
    {"vorbis", Container::Vorbis, ".oga", "Ogg Vorbis"},
    {"opus", Container::Opus, ".opus", "Opus"},
    {"mp3", Container::Mp3, ".mp3", "MP3"},
    {"raw", Container::Raw, ".raw", "raw"},
    {"raw", Container::Raw, ".pcm", "raw"},
};

struct EncodingName {
    const char* word;
    Encoding encoding;
    const char* shown;
};

constexpr EncodingName kEncodings[] = {
    {"pcm16", Encoding::Pcm16, "16-bit PCM"},          {"pcm24", Encoding::Pcm24, "24-bit PCM"},
    {"float", Encoding::Float, "32-bit float"},        {"float64", Encoding::Double, "64-bit float"},
    {"native", Encoding::Native, "the decoder's own"},
};

std::string Lower(std::string text)
{
    // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
    // values, which is undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The "?" is reached only by a container without a row in the table, so a new enumerator needs a
// row there too.
const char* ContainerShown(Container container)
{
    for (const auto& c : kContainers)
        if (c.container == container) return c.shown;
    return "?";
}

const char* EncodingShown(Encoding encoding)
{
    for (const auto& e : kEncodings)
        if (e.encoding == encoding) return e.shown;
    return "?";
}

bool IsLossy(Container container)
{
    return container == Container::Vorbis || container == Container::Opus || container == Container::Mp3;
}

// Returns -1 for WAV and raw, which tells the writer to leave the encoder's quality alone. The
// upper limit depends on the container: 9 is refused for FLAC, whose levels end at 8, but accepted
// for MP3, which goes to 10. With nothing asked, FLAC gets 5 and the lossy formats 6.
int ChooseQuality(Container container, std::optional<int> asked)
{
    const bool flac = container == Container::Flac;
    if (!flac && !IsLossy(container)) {
        if (!asked) return -1;
        throw HostError(ExitCode::Usage, std::string(ContainerShown(container)) +
                                             " has no quality to set; --quality is for FLAC, Ogg Vorbis, "
                                             "Opus and MP3.");
    }
    const int highest = flac ? kFlacLevelSmallest : kLossyQualityBest;
    if (asked && (*asked < 0 || *asked > highest))
        throw HostError(ExitCode::Usage, std::string("--quality for ") + ContainerShown(container) +
                                             " takes 0 to " + std::to_string(highest) + ", not " +
                                             std::to_string(*asked) + ".");
    return asked.value_or(flac ? kFlacLevelDefault : kLossyQualityDefault);
}

}  // namespace

const char* FormatWords()
{
    return "wav, pcm16, pcm24, float, float64, native, flac, ogg, opus, mp3, raw";
}

bool IsFormatWord(const std::string& word)
{
    const FormatRequest request = ParseFormatWord(word);
    return request.container || request.encoding;
}

// A word fills the container or the encoding, not both: "flac" leaves the encoding open and
// "pcm24" leaves the container to the file name. An unknown word leaves both empty, which is how
// IsFormatWord recognises one.
FormatRequest ParseFormatWord(const std::string& word)
{
    FormatRequest request;
    const std::string lower = Lower(word);
    for (const auto& c : kContainers)
        if (lower == c.word) request.container = c.container;
    for (const auto& e : kEncodings)
        if (lower == e.word) request.encoding = e.encoding;
    return request;
}

std::optional<Container> ContainerOfName(const std::filesystem::path& output)
{
    // Only the last suffix counts, in any case: "take.wav.MP3" is MP3. A bare ".wav" is a hidden
    // file without an extension to std::filesystem, so it names no container.
    const std::string extension = Lower(output.extension().string());
    for (const auto& c : kContainers)
        if (extension == c.extension) return c.container;
    return std::nullopt;
}

const char* ContainerExtension(Container container)
{
    for (const auto& c : kContainers)
        if (c.container == container) return c.extension;
    return ".wav";
}

AudioFormat ChooseContainer(const FormatRequest& request, const std::filesystem::path& output)
{
    const auto named = ContainerOfName(output);
    if (request.container && named && *named != *request.container)
        throw HostError(ExitCode::Usage, "--format asks for " +
                                             std::string(ContainerShown(*request.container)) + " but " +
                                             output.string() + " is named as " + ContainerShown(*named) +
                                             "; change the name or the format.");
    AudioFormat format;
    // "--format pcm24" with "a.flac" gives 24-bit FLAC, since only the encoding was asked for; the
    // same word with a name that has no extension gives a 24-bit WAV.
    format.container = request.container ? *request.container : named ? *named : Container::Wav;
    format.encoding = request.encoding.value_or(Encoding::Pcm16);
    const bool asked = request.encoding.has_value();
    if (IsLossy(format.container)) {
        if (asked)
            throw HostError(ExitCode::Usage, std::string(ContainerShown(format.container)) +
                                                 " has no sample width to choose; leave out --format " +
                                                 EncodingShown(*request.encoding) + ".");
        // The lossy encoders are fed floats, so the 16-bit default set above must not stay, or the
        // mix would be rounded before it is encoded.
        format.encoding = Encoding::Float;
    }
    // Native passes this check, because ResolveEncoding later turns it into an integer width for
    // FLAC.
    if (format.container == Container::Flac &&
        (format.encoding == Encoding::Float || format.encoding == Encoding::Double))
        throw HostError(ExitCode::Usage,
                        "FLAC holds integer samples only; use --format pcm16 or pcm24 with it.");
    format.quality = ChooseQuality(format.container, request.quality);
    return format;
}

void CheckOutputExtension(const FormatRequest& request, const std::filesystem::path& output)
{
    // A name that promises a format velmidi does not write (.m4a, .aiff) is
    // refused rather than filled with a WAV; --format overrides the name. A
    // FIFO or a device is written into as it is, whatever its name says.
    const std::string extension = output.extension().string();
    std::error_code error;
    // The error_code overload keeps a file that does not exist yet from throwing; its status is
    // then neither a FIFO nor a device, and the name check below goes ahead.
    const auto status = std::filesystem::status(output, error);
    if (std::filesystem::is_fifo(status) || std::filesystem::is_character_file(status)) return;
    // An encoding word alone is enough to accept a strange extension: "a.aiff" with --format pcm24
    // passes here, and ChooseContainer then falls back to WAV.
    if (!ContainerOfName(output) && !extension.empty() && !request.container && !request.encoding) {
        std::string known;
        for (const auto& c : kContainers) known += (known.empty() ? "" : ", ") + std::string(c.extension);
        throw HostError(ExitCode::Usage, output.string() + ": velmidi writes no format with the extension " +
                                             extension + "; end the name in " + known +
                                             ", or give --format (" + FormatWords() +
                                             ") to write that format under any name.");
    }
}

// The result is never Native. A decoder giving neither 16 nor 24 bits leads to 64-bit floats,
// except in FLAC.
Encoding ResolveEncoding(const AudioFormat& format, std::int32_t decoderBits)
{
    if (format.encoding != Encoding::Native) return format.encoding;
    if (decoderBits == 16) return Encoding::Pcm16;
    if (decoderBits == 24) return Encoding::Pcm24;
    // FLAC cannot keep the mix's floats; 24 bits is the most it holds.
    return format.container == Container::Flac ? Encoding::Pcm24 : Encoding::Double;
}

bool IsIntegerPcm(const AudioFormat& format)
{
    return !IsLossy(format.container) &&
           (format.encoding == Encoding::Pcm16 || format.encoding == Encoding::Pcm24);
}

void CheckRateFits(Container container, std::uint32_t sampleRate)
{
    // The encoders' own rates: Opus codes at five, MP3 at the nine of MPEG-1, 2 and 2.5.
    static constexpr std::uint32_t kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
    static constexpr std::uint32_t kMp3Rates[] = {8000,  11025, 12000, 16000, 22050,
                                                  24000, 32000, 44100, 48000};
    // Returning from the lambda means the rate was found; running out of rates throws with the
    // list gathered on the way. For example, 44100 passes for MP3 but is refused for Opus.
    const auto check = [sampleRate](const auto& rates, const char* name) {
        std::string list;
        for (const std::uint32_t rate : rates) {
            if (rate == sampleRate) return;
            list += (list.empty() ? "" : ", ") + std::to_string(rate);
        }
        throw HostError(ExitCode::Usage, std::string(name) + " is written at " + list + " Hz, not " +
                                             std::to_string(sampleRate) +
                                             "; choose one of them with --rate.");
    };
    if (sampleRate == 0) return;
    if (container == Container::Opus) check(kOpusRates, "Opus");
    if (container == Container::Mp3) check(kMp3Rates, "MP3");
}

std::string FormatName(const AudioFormat& format)
{
    if (IsLossy(format.container)) return ContainerShown(format.container);
    const std::string encoding = EncodingShown(format.encoding);
    switch (format.container) {
        case Container::Wav:
            return encoding + " WAV";
        case Container::Flac:
            // Cuts at the first space, so "24-bit PCM" becomes "FLAC 24-bit".
            return "FLAC " + encoding.substr(0, encoding.find(' '));
        case Container::Raw:
            return "raw " + encoding;
        default:
            break;
    }
    return encoding;
}

}  // namespace velmidi::host
