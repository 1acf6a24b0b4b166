// The id3 object of a Sound: ID3 version 1 and 2 tags of MP3 sound data.

#include <string>

#include "avm1/SoundNatives.h"
#include "player/movie/Id3Reader.h"

namespace avm1 {

namespace {

// Copies the ID3 tags found in sound bytes onto a script object. Version 1 fields go first, then
// version 2 frames, so a frame replaces a version 1 value of the same name. An object is made only
// once a tag is accepted; otherwise the caller's pointer, null or not, comes back as it was.
void setText(ScriptRuntime& rt, ScriptObject* out, const char* name, const std::string& utf8Text) {
    rt.setMember(out, name, rt.string(std::string_view(utf8Text)));
}

} // namespace

ScriptObject* fillId3Object(ScriptRuntime& rt, ScriptObject* out, const uint8_t* data, size_t length) {
    if (!data) return out;
    coreplayer::Id3V1 v1;
    if (coreplayer::readId3V1(data, length, v1)) {
        if (!out) out = rt.newObject();
        setText(rt, out, "songname", v1.title);
        setText(rt, out, "artist", v1.artist);
        setText(rt, out, "album", v1.album);
        setText(rt, out, "year", v1.year);
        setText(rt, out, "comment", v1.comment);
        // An absent track leaves no member, while the other fields are set even when empty.
        if (!v1.track.empty()) setText(rt, out, "track", v1.track);
        setText(rt, out, "genre", v1.genre);
    }
    static const struct { const char* id; const char* name; } named[] = {
        {"TALB", "album"}, {"TCON", "genre"}, {"TPE1", "artist"}, {"TIT2", "songname"}, {"TYER", "year"},
        {"TRCK", "track"}, {"COMM", "comment"}};
    coreplayer::Id3Reader reader;
    // Version 2.2 tags give no frames and no object.
    if (reader.readHeader(data, length) <= 0 || reader.majorVersion() < 3) return out;
    if (!out) out = rt.newObject();
    ScriptObject* comments = nullptr;
    std::string id, text;
    while (reader.nextFrame(id, text)) {
        // A TALB frame is stored twice, as "album" here and as "TALB" below.
        for (const auto& n : named)
            if (id == n.id) setText(rt, out, n.name, text);
        // With several COMM frames "comment" ends as the last text, while the array keeps them
        // all.
        if (id != "COMM") {
            setText(rt, out, id.c_str(), text);
            continue;
        }
        // Every comment, in order, under "COMM".
        if (!comments) {
            // A second call on the same object starts a new array, which replaces the earlier
            // "COMM".
            comments = rt.newArray();
            rt.setMember(out, "COMM", rt.objectValue(comments));
        }
        comments->pushElement(rt.string(std::string_view(text)));
    }
    return out;
}

} // namespace avm1
