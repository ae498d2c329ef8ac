// Telling a local file upstream from any other stream.
#include "gst/song_source.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velmidi::gst {
namespace {

std::string UpstreamUri(GstPad* sinkPad)
{
    GstQuery* query = gst_query_new_uri();
    std::string uri;
    gchar* text = nullptr;
    if (gst_pad_peer_query(sinkPad, query)) gst_query_parse_uri(query, &text);
    if (text != nullptr) uri = text;
    g_free(text);
    gst_query_unref(query);
    return uri;
}

std::string LocalPath(const std::string& uri)
{
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    std::string local = path != nullptr ? path : "";
    g_free(path);
    return local;
}

// Something between the file and this element may have changed the bytes:
// the renderer gets the file only when it holds what arrived here.
bool HoldsExactly(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    if (std::filesystem::file_size(path, error) != bytes.size() || error) return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> onDisk((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    return !in.bad() && onDisk == bytes;
}

}  // namespace

SongSource FindSongSource(GstPad* sinkPad, const std::vector<std::uint8_t>& bytes)
{
    SongSource source;
    const std::string uri = UpstreamUri(sinkPad);
    const std::string path = uri.empty() ? "" : LocalPath(uri);
    if (!path.empty() && HoldsExactly(path, bytes)) source.realFileName = path;
    source.displayName = !path.empty() ? path : !uri.empty() ? uri : "the MIDI stream";
    return source;
}

}  // namespace velmidi::gst
