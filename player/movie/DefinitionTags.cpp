// Character definition tags: each reads the fixed head of its tag into a
// dictionary record and leaves the body in the movie's bytes.
#include <new>

#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

// Reads the head in tag order: id, bounds, and for code 83 a second rectangle and a flags byte.
// setCharacterData comes last, once the reader has passed the head. A null from createCharacter
// ends the call with no record filled.
void ScriptThread::defineShape(int code) {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharShape;
    c->tag = static_cast<uint16_t>(code);
    reader_.readRect(c->bounds);
    c->edgeBounds = c->bounds;
    if (code == 83) {
        reader_.readRect(c->edgeBounds);
        c->kindData.shape.flags = reader_.readU8();
    }
    setCharacterData(c);
}

void ScriptThread::defineMorphShape(int code) {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharMorphShape;
    c->tag = static_cast<uint16_t>(code);
    MorphKindData& m = c->kindData.morph;
    // Start and end states alternate: bounds for both, then for code 84 edge bounds for both, then
    // the flags.
    reader_.readRect(c->bounds);
    reader_.readRect(m.endBounds);
    c->edgeBounds = c->bounds;
    m.endEdgeBounds = m.endBounds;
    if (code == 84) {
        reader_.readRect(c->edgeBounds);
        reader_.readRect(m.endEdgeBounds);
        m.flags = reader_.readU8();
    }
    setCharacterData(c);
}

void ScriptThread::defineButton(int code) {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharButton;
    c->tag = static_cast<uint16_t>(code);
    if (code == 34) c->kindData.button.flags = reader_.readU8();
    setCharacterData(c);
}

// Attaches data to a button defined earlier; an unknown id or another kind of character is
// ignored.
void ScriptThread::defineButtonExtra(int code) {
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    if (!c || c->kind != kCharButton) return;
    ButtonKindData& b = c->kindData.button;
    const uint8_t* p = movie_->data() + reader_.position();
    const int32_t n = reader_.end() - reader_.position();
    if (n < 0) return;
    // The first tag of each sort wins.
    if (code == 17 && !b.soundData) {
        // The pointer marks the slot as taken, so even an empty tag, with length 0, keeps later
        // ones out.
        b.soundData = p;
        b.soundLength = n;
    } else if (code == 23 && !b.cxformData) {
        b.cxformData = p;
        b.cxformLength = n;
    }
}

void ScriptThread::defineSprite() {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharSprite;
    c->tag = 39;
    c->kindData.sprite.frameCount = reader_.readU16();
    setCharacterData(c);
    // Must follow setCharacterData, which fills dataLength.
    c->kindData.sprite.bodyLength = c->dataLength;
}

void ScriptThread::defineBits(int code) {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharBitmap;
    c->tag = static_cast<uint16_t>(code);
    // The record starts 8 bytes early: at the tag's long header form, so the
    // bitmap store can read the code and length again.
    const int32_t p = reader_.position();
    const int32_t remaining = reader_.end() - p;
    if (remaining < 8) reader_.setError();
    // The 8 bytes are a 2-byte tag word, a 4-byte length and the 2-byte id. With p at 100 and the
    // end at 150, data starts at 92 and dataLength is 58; with p at 5, data starts at 0.
    const int32_t start = p - 8 < 0 ? 0 : p - 8;
    c->data = movie_->data() + start;
    c->dataLength = (remaining < 0 ? 0 : remaining) + (p - start);
}

void ScriptThread::defineJPEGTables() {
    // The first non-empty table is kept; an empty tag leaves the place free for a later one.
    if (movie_->jpegTables_) return;
    const int32_t n = reader_.end() - reader_.position();
    if (n <= 0) return;
    movie_->jpegTables_ = movie_->data() + reader_.position();
    movie_->jpegTablesLength_ = n;
}

void ScriptThread::defineText(int code) {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharText;
    c->tag = static_cast<uint16_t>(code);
    reader_.readRect(c->bounds);
    c->edgeBounds = c->bounds;
    setCharacterData(c);
}

void ScriptThread::defineEditText() {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharEditText;
    c->tag = 37;
    reader_.readRect(c->bounds);
    c->edgeBounds = c->bounds;
    setCharacterData(c);
}

void ScriptThread::defineVideoStream() {
    // Kept in a variable because releaseCharacter below needs it again.
    const uint16_t id = reader_.readU16();
    CharacterDef* c = movie_->createCharacter(id, reader_.tagStart());
    if (!c) return;
    c->kind = kCharVideo;
    c->tag = 60;
    VideoKindData& v = c->kindData.video;
    v.frameCount = reader_.readU16();
    v.width = reader_.readU16();
    v.height = reader_.readU16();
    v.flags = static_cast<uint8_t>(reader_.readU8() & ~1u);
    v.codec = reader_.readU8();
    v.marker = 0xFFFF;
    // Pixels become twips: 320 by 240 gives 6400 by 4800.
    c->bounds = {0, v.width * 20, 0, v.height * 20};
    c->edgeBounds = c->bounds;
    if (v.frameCount > 0) {
        // The trailing parentheses zero both arrays, so a frame that never arrives reads as null
        // with length 0.
        v.frames = new (std::nothrow) const uint8_t*[v.frameCount]();
        v.frameLengths = new (std::nothrow) int32_t[v.frameCount]();
        // Without both arrays the whole character goes, since defineVideoFrame writes to them
        // without a null test. c must not be used after this.
        if (!v.frames || !v.frameLengths) movie_->releaseCharacter(id, true);
    }
}

void ScriptThread::defineVideoFrame() {
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    const uint16_t frame = reader_.readU16();
    // The zero-count test keeps the remainder below from dividing by zero.
    if (!c || c->kind != kCharVideo || c->kindData.video.frameCount == 0 || reader_.error()) return;
    VideoKindData& v = c->kindData.video;
    // Frame numbers wrap: frame 12 of 10 lands in slot 2, and a slot filled twice keeps the later
    // frame.
    const int slot = frame % v.frameCount;
    const int32_t n = reader_.end() - reader_.position();
    v.frames[slot] = movie_->data() + reader_.position();
    v.frameLengths[slot] = n < 0 ? 0 : n;
}

void ScriptThread::defineBinaryData() {
    CharacterDef* c = movie_->createCharacter(reader_.readU16(), reader_.tagStart());
    if (!c) return;
    c->kind = kCharBinaryData;
    c->tag = 87;
    // Four bytes between the id and the data are passed over unread.
    reader_.skipBytes(4);
    setCharacterData(c);
}

void ScriptThread::defineScalingGrid() {
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    if (!c || reader_.error()) return;
    const int32_t n = reader_.end() - reader_.position();
    // Keeps the bytes undecoded; a later tag for the same character replaces them.
    c->gridData = movie_->data() + reader_.position();
    c->gridLength = n < 0 ? 0 : n;
}

} // namespace coreplayer
