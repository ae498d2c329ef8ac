// Building the element's tag list.
#include "gst/song_tags.h"

namespace velmidi::gst {
namespace {

// Builds a new tag list from the song's own words, where there are facts, and then from velmidi's
// fixed entries, which are added in either case. Each text is converted to UTF-8 first, and one
// that comes out empty adds no tag.
void AddText(GstTagList* tags, const char* tag, const std::string& bytes)
{
    const std::string text = host::SongTextUtf8(bytes);
    if (!text.empty()) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, tag, text.c_str(), nullptr);
}

}  // namespace

GstTagList* SongTags(const host::SongFacts* facts, const std::string& pathTaken)
{
    GstTagList* tags = gst_tag_list_new_empty();
    if (facts != nullptr) {
        AddText(tags, GST_TAG_TITLE, facts->title);
        AddText(tags, GST_TAG_COPYRIGHT, facts->copyright);
        AddText(tags, GST_TAG_DESCRIPTION, facts->text);
    }
    const std::string comment = "velmidi.mox: " + pathTaken;
    // The arguments are read as pairs of tag and value up to the closing null.
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_COMMENT, comment.c_str(), GST_TAG_AUDIO_CODEC,
                     "MIDI (velmidi.mox)", GST_TAG_ENCODER, "velmidi", nullptr);
    return tags;
}

}  // namespace velmidi::gst
