#pragma once
// What the rendered audio is written as: a container (WAV, FLAC, Ogg Vorbis,
// Opus, MP3 or headerless raw) and the encoding of its samples, chosen by
// --format and the output's extension, as sox and ffmpeg choose them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmidi::host {

enum class Container { Wav, Flac, Vorbis, Opus, Mp3, Raw };
enum class Encoding { Native, Pcm16, Pcm24, Float, Double };  // Native: the decoder's own

// --quality: the VBR quality of Vorbis, Opus and MP3 (0 to 10, the higher
// the better it sounds), the compression level of FLAC (0 to 8, the higher
// the smaller and slower), as oggenc and flac number them.
inline constexpr int kLossyQualityDefault = 6;
inline constexpr int kLossyQualityBest = 10;
inline constexpr int kFlacLevelDefault = 5;
inline constexpr int kFlacLevelSmallest = 8;

struct AudioFormat {
    Container container = Container::Wav;
    Encoding encoding = Encoding::Pcm16;
    int quality = -1;  // as --quality numbers it; -1 for a container that has none
};

// What --format and --quality may say: a container, an encoding, a quality, or none of them.
struct FormatRequest {
    std::optional<Container> container;
    std::optional<Encoding> encoding;
    std::optional<int> quality;
};

// The --format words and what each means, for the option's check and help.
const char* FormatWords();  // "wav, pcm16, pcm24, float, float64, native, flac, ogg, opus, mp3, raw"
bool IsFormatWord(const std::string& word);
FormatRequest ParseFormatWord(const std::string& word);  // empty for ""
// The container an output name's extension stands for; none for another or no extension.
std::optional<Container> ContainerOfName(const std::filesystem::path& output);
const char* ContainerExtension(Container container);  // ".wav", ".flac", ...
// The container to write: --format's, else the name's, else WAV. Throws
// HostError(Usage) when they contradict or the encoding or quality does not fit.
AudioFormat ChooseContainer(const FormatRequest& request, const std::filesystem::path& output);
// Throws HostError(Usage) for an output name whose extension stands for no
// format velmidi writes, unless --format chose one.
void CheckOutputExtension(const FormatRequest& request, const std::filesystem::path& output);
// The sample encoding once the decoder's format is known (bitsPerSample 16, 24 or mox::kFloat64Bits).
Encoding ResolveEncoding(const AudioFormat& format, std::int32_t decoderBits);
bool IsIntegerPcm(const AudioFormat& format);  // samples rounded and clipped to integers
// Throws HostError(Usage) for a --rate (0: none) the container cannot hold.
void CheckRateFits(Container container, std::uint32_t sampleRate);
// "16-bit PCM WAV", "FLAC 24-bit", "Ogg Vorbis", ...
std::string FormatName(const AudioFormat& format);

}  // namespace velmidi::host
