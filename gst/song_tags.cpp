// Building the element's tag list.
#include "gst/song_tags.h"

namespace velmidi::gst {
namespace {

// Builds the tag list from a title in an unknown encoding and a path description, converting a
// title that fails UTF-8 validation from ISO-8859-1 first, because GStreamer string tags must be
// UTF-8.
std::string AsUtf8(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    // A lone byte E9 fails the check above and becomes the two bytes C3 A9 here.
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1",
                                 nullptr, nullptr, nullptr);
    std::string result = converted != nullptr ? converted : "";
    g_free(converted);
    return result;
}

}  // namespace

GstTagList* SongTags(const std::string& title, const std::string& pathTaken)
{
    GstTagList* tags = gst_tag_list_new_empty();
    const std::string name = AsUtf8(title);
    // GStreamer does not accept empty string tags, so an untitled song gets no title tag.
    if (!name.empty()) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, name.c_str(), nullptr);
    const std::string comment = "velmidi.mox: " + pathTaken;
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_COMMENT, comment.c_str(), GST_TAG_AUDIO_CODEC,
                     "MIDI (velmidi.mox)", nullptr);
    return tags;
}

}  // namespace velmidi::gst
