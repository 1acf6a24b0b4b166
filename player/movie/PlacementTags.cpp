// Placement and other control tags: each fills a place record and hands it
// to the player, or passes a setting on.
#include <string>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieHost.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "render/bitmap/FilterRecords.h"

namespace coreplayer {

namespace {

// Gives a record a neutral matrix and colour transform, so a field the tag leaves out has no
// effect when the record is applied.
void identityRecord(PlaceRecord& record) {
    MATRIX::setIdentity(record.matrix, false);
    ColorTransform::setIdentity(record.colorTransform);
}

} // namespace

// The filter list has no byte length in front of it, so the parser runs on the rest of the tag and
// reports how much it used. The stream then moves by that amount, which puts it on the field after
// the filters. False means nothing was left to read or the list was cut short.
bool readPlacementFilters(SWFStream& r, const uint8_t* data, FilterList& out) {
    const int32_t at = r.position();
    if (at >= r.end()) return false;
    const FilterRecordResult res = readFilterRecords(data + at, static_cast<size_t>(r.end() - at), out);
    r.skipBytes(static_cast<int32_t>(res.consumed));
    return !res.truncated;
}

void ScriptThread::placeObject1() {
    if (reader_.end() - reader_.position() < 2) {
        reader_.setError();
        return;
    }
    PlaceRecord record;
    identityRecord(record);
    // The lookup may give null. That is tested only after the other fields are read, together with
    // the reader's error state.
    CharacterDef* c = movie_->findCharacter(reader_.readU16());
    record.depth = reader_.readU16();
    reader_.readMatrixChecked(record.matrix);
    record.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasMatrix;
    // The tag has no flag for the colour transform: bytes left over after the matrix are the sign
    // that one follows.
    if (reader_.position() < reader_.end()) {
        reader_.readColorTransformChecked(record.colorTransform, false);
        record.flags |= PlaceRecord::kHasColorTransform;
    }
    if (!c || reader_.error()) return;
    record.character = c;
    if (host_) host_->placeObject(rootObject_, record);
}

// Reads the fields in the fixed order of the tag, each present only when its flag bit is set, so
// moving or skipping a read would shift all later ones. For example, flags 0x26 (0x20, 0x04 and
// 0x02) read a character id, then a matrix, then a name. With byteFlags the flags are one byte and
// the fields behind the higher bits do not exist.
void ScriptThread::placeObject2(bool byteFlags) {
    PlaceRecord record;
    FilterList filters; // the record's list, copied by the placement

    identityRecord(record);
    const uint32_t flags = byteFlags ? reader_.readU8() : reader_.readU16();
    record.flags = flags & 0xFFFF;
    record.depth = reader_.readU16();
    CharacterDef* c = nullptr;
    bool wantCharacter = false;
    if (!byteFlags && (flags & 0x800) && !movie_->isAS3()) {
        // A legacy movie has no classes to look up, but the name still stands before the fields that follow.
        reader_.readStringChecked();
        if (reader_.error()) return;
    }
    if (!byteFlags && (flags & 0x800) && movie_->isAS3()) {
        // A class name: the class's display character.
        wantCharacter = true;
        std::unique_ptr<char[]> className = reader_.readStringCopy();
        MovieScriptHost* script = host_ ? host_->scriptHost() : nullptr;
        if (className && script) c = script->characterForClass(movie_, className.get());
        // Bit 0x1000 asks for an image, so a character of another kind counts as not found and the
        // tag places nothing.
        if (c && (flags & 0x1000) && c->kind != kCharBitmap) c = nullptr;
    } else if ((flags & 0x02)) {
        wantCharacter = true;
        if (reader_.end() - reader_.position() < 2) {
            reader_.setError();
            return;
        }
        c = movie_->findCharacter(reader_.readU16());
        if (c && !byteFlags && (flags & 0x1000) && c->kind != kCharBitmap) c = nullptr;
    }
    // A tag that asks for a character that can't be found is dropped here. One that asks for none
    // goes on with a null character, as when it only changes the object at a depth.
    if (wantCharacter && !c) return;
    if (c && c->kind == kCharBitmap && !byteFlags && (flags & 0x1000)) {
        // A bitmap placed as an image: wrapped in a bitmap-shape record.
        CharacterDef* shape = movie_->createPrivateCharacter(kBitmapShapeId, kCharBitmapShape, 255);
        shape->aliasOf = c;
        shape->bounds = c->bounds;
        shape->edgeBounds = c->edgeBounds;
        shape->flags |= 0x01;
        c = shape;
    }
    if (c) {
        record.character = c;
        // A character found by class name need not come with this bit in the tag's flags, so it is
        // set for both ways of finding one.
        record.flags |= PlaceRecord::kHasCharacter;
    }
    if (flags & 0x04) reader_.readMatrixChecked(record.matrix);
    if (flags & 0x08) reader_.readColorTransformChecked(record.colorTransform, true);
    if (flags & 0x10) record.ratio = reader_.readU16();
    if (flags & 0x20) record.name = reader_.readStringChecked();
    // The 16 bits are taken as signed: 0xFFFF becomes -1.
    if (flags & 0x40) record.clipDepth = static_cast<int16_t>(reader_.readU16());
    if (!byteFlags) {
        if (flags & 0x100) {
            if (!readPlacementFilters(reader_, movie_->data(), filters)) reader_.setError();
            // The record points at a local list, so the pointer is good only until this method
            // returns.
            record.filters = &filters;
        }
        if (flags & 0x200) record.blendMode = reader_.readU8();
        if (flags & 0x400) record.cacheAsBitmap = reader_.readU8();
        if (flags & 0x2000) record.visible = reader_.readU8();
        if (flags & 0x4000) {
            if (reader_.end() - reader_.position() < 4) {
                reader_.setError();
                return;
            }
            WideColor colour;
            reader_.readRGBComponents(colour, true);
            // Packed with alpha in the top byte: alpha 0xFF, red 0x33, green 0x66 and blue 0x99
            // give 0xFF336699.
            record.opaqueBackground = static_cast<uint32_t>(colour.alpha) << 24 | static_cast<uint32_t>(colour.red) << 16 |
                                      static_cast<uint32_t>(colour.green) << 8 | colour.blue;
        }
    }
    if ((flags & 0x80) && !movie_->isAS3()) {
        const int32_t p = reader_.position();
        if (p > reader_.end()) {
            reader_.setError();
            return;
        }
        // The actions are neither parsed nor copied here. The record points into the movie's data
        // and covers the rest of the tag, so this has to come after all other fields, and the data
        // must outlive any use of the pointer.
        record.clipActions = movie_->data() + p;
        record.clipActionsLength = reader_.end() - p;
    } else {
        // The flag came straight from the tag. It is cleared because clipActions was not filled
        // in, and the placement must not look for actions there.
        record.flags &= ~static_cast<uint32_t>(PlaceRecord::kHasClipActions);
    }
    if (!host_) return;
    // Bit 0x01 alone decides between changing the object already at the depth and placing a new
    // one.
    if (flags & 0x01)
        host_->modifyObject(rootObject_, record);
    else
        host_->placeObject(rootObject_, record);
}

// Unlike an image placed through placeObject2, the shape takes its bounds from the rectangle in
// the tag, not from the bitmap.
void ScriptThread::placeBitmapCharacter() {
    CharacterDef* bitmap = movie_->findCharacter(reader_.readU16());
    PlaceRecord record;
    identityRecord(record);
    record.depth = reader_.readU16();
    SRECT bounds;
    reader_.readRect(bounds);
    if (!bitmap || bitmap->kind != kCharBitmap || reader_.error()) return;
    CharacterDef* shape = movie_->createPrivateCharacter(kBitmapShapeId, kCharBitmapShape, 85);
    shape->aliasOf = bitmap;
    shape->bounds = bounds;
    shape->edgeBounds = bounds;
    shape->flags |= 0x01;
    record.character = shape;
    record.flags = PlaceRecord::kHasCharacter;
    record.name = "";
    if (host_) host_->placeObject(rootObject_, record);
}

void ScriptThread::removeObject(int code) {
    // Code 5 stores the id in front of the depth, so it must be read to reach the depth.
    if (code == 5) reader_.readU16(); // the character id: not needed
    const uint16_t depth = reader_.readU16();
    if (reader_.error()) return;
    if (host_) host_->removeObject(rootObject_, depth);
}

// Queues the rest of the tag as actions instead of running it. Nothing is queued during a seek, so
// frames passed over on the way do not run their scripts.
void ScriptThread::doAction() {
    if ((flags_ & kSeeking) || movie_->isAS3() || !host_) return;
    const int32_t p = reader_.position();
    host_->queueActions(2, this, movie_->data() + p, reader_.end() - p, p + positionBase_);
}

void ScriptThread::doInitAction() {
    if (movie_->isAS3()) return;
    CharacterDef* sprite = movie_->findCharacter(reader_.readU16());
    // The done bit sits in the sprite's definition, which outlasts this tag, so a timeline that
    // comes past the tag again does not queue the actions twice. Without a host the bit stays
    // clear. Seeking does not matter here, in contrast to doAction.
    if (!sprite || sprite->kind != kCharSprite || (sprite->kindData.sprite.initActionsDone & 1) || !host_) return;
    const int32_t p = reader_.position();
    host_->queueActions(0, this, movie_->data() + p, reader_.end() - p, p + positionBase_);
    sprite->kindData.sprite.initActionsDone |= 1;
}

void ScriptThread::setTabIndex() {
    const uint16_t depth = reader_.readU16();
    const uint16_t index = reader_.readU16();
    if (!reader_.error() && host_) host_->setTabIndex(rootObject_, depth, index);
}

void ScriptThread::setScriptLimits() {
    const uint16_t recursion = reader_.readU16();
    const uint16_t seconds = reader_.readU16();
    // The tag gives seconds and the host gets thousandths: 15 becomes 15000. The largest value,
    // 65535, gives 65535000, which still fits an int.
    if (!reader_.error() && host_) host_->setScriptLimits(recursion, seconds * 1000);
}

void ScriptThread::readDebugID() {
    uint8_t* id = movie_->debugId_;
    // Cleared first, so bytes that a short read leaves unwritten are zero and not part of an
    // earlier id.
    for (int i = 0; i < 16; ++i) id[i] = 0;
    reader_.readBytes(id, 16);
}

void ScriptThread::enableDebugger() {
    // Two reserved bytes, then the password text up to its NUL (or the tag's end).
    reader_.readU16();
    if (reader_.error() || !host_) return;
    std::string password;
    while (reader_.position() < reader_.end()) {
        char c = char(reader_.readU8());
        if (reader_.error() || c == 0) break;
        password += c;
    }
    host_->enableDebugger(movie_, password);
}

void ScriptThread::enableTelemetry() {
    // Two reserved bytes, then nothing or the 32-byte digest of the
    // profiler's password; a body of any other length is ignored.
    reader_.readU16();
    if (reader_.error() || !host_) return;
    const int32_t rest = reader_.end() - reader_.position();
    if (rest == 0) {
        host_->enableTelemetry(nullptr);
    } else if (rest == 32) {
        uint8_t digest[32];
        reader_.readBytes(digest, 32);
        // The digest lives on the stack, so the pointer is valid only during this call.
        if (!reader_.error()) host_->enableTelemetry(digest);
    }
}

// Builds the table in a local object and hands it to sceneData_ at the very end, so a bad count or
// a read error leaves the former table in place.
void ScriptThread::defineSceneAndFrameLabels() {
    auto scenes = std::make_unique<SceneData>();
    const uint32_t sceneCount = reader_.readEncodedU32();
    // Every scene takes at least one byte, so a count above the bytes left can't be true. Testing
    // it first keeps a huge count from driving the loop.
    if (sceneCount > static_cast<uint32_t>(reader_.end() - reader_.position())) {
        markContentInvalid("a scene table counts more scenes than its tag holds");
        return;
    }
    for (uint32_t i = 0; i < sceneCount && !reader_.error(); ++i) {
        const int32_t first = static_cast<int32_t>(reader_.readEncodedU32());
        const char* name = reader_.readStringChecked();
        // The frame count is 0 for now, because it depends on where the next scene starts.
        scenes->scenes.push_back({0, first, name ? name : ""});
    }
    for (size_t i = 0; i < scenes->scenes.size(); ++i) {
        // A scene runs up to the next one's first frame, and the last runs to the end of the
        // timeline. First frames 0 and 10 with 25 frames in all give counts of 10 and 15.
        const int32_t next = i + 1 < scenes->scenes.size() ? scenes->scenes[i + 1].firstFrame : frameCount_;
        scenes->scenes[i].frameCount = next - scenes->scenes[i].firstFrame;
    }
    const uint32_t labelCount = reader_.readEncodedU32();
    if (labelCount > static_cast<uint32_t>(reader_.end() - reader_.position() + 1)) {
        markContentInvalid("a frame label table counts more labels than its tag holds");
        return;
    }
    for (uint32_t i = 0; i < labelCount && !reader_.error(); ++i) {
        const int32_t frame = static_cast<int32_t>(reader_.readEncodedU32());
        const char* name = reader_.readStringChecked();
        scenes->labels.push_back({frame, name ? name : ""});
    }
    if (reader_.error()) return;
    // Labels are kept only along with scenes: a table without any scene is dropped whole.
    if (!scenes->scenes.empty()) sceneData_ = std::move(scenes);
}

} // namespace coreplayer
