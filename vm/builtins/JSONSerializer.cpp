/*
 * Turns a script value into JSON text in two stages. serialize() walks the value recursively,
 * running toJSON and the replacer before it decides whether anything is written, and passes the
 * result to the writer for its kind. The writers append UTF-8 to a chain of chunks, which
 * toString() measures and then decodes into one string. Arrays and objects share depth_ for the
 * indentation and active_ for the objects on the current path, so enter() and leave() must stay
 * paired around their members. When serialize() returns false nothing was written, and its caller
 * decides what that means.
 */
#include "vm/builtins/JSONSerializer.h"

#include "gc/FixedMalloc.h"
#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/List.h"
#include "vm/MathUtils.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TypeDescriber.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <cmath>
#include <cstring>

namespace skarvel {

// ---- Output ------------------------------------------------------------------------

JSONOutput::~JSONOutput() {
    // The next pointer lives inside the chunk, so it is read before the chunk is freed. An output
    // that never got text has a null head_ and frees nothing.
    for (Chunk* c = head_; c;) {
        Chunk* next = c->next;
        QzGC::fixedPoolFree(c);
        c = next;
    }
}

void JSONOutput::addChunk() {
    auto* c = static_cast<Chunk*>(QzGC::fixedPoolAlloc(sizeof(Chunk)));
    c->next = nullptr;
    c->used = 0;
    // total_ takes the old tail's byte count before tail_ moves on, which keeps length() right. A
    // chunk that writeSequence() left early counts with the bytes it holds, not with its capacity.
    if (tail_) {
        total_ += tail_->used;
        tail_->next = c;
    } else {
        head_ = c;
    }
    tail_ = c;
}

void JSONOutput::write(const char* bytes, size_t n) {
    while (n > 0) {
        if (!tail_ || tail_->used == kChunkText)
            addChunk();
        // The bytes are split wherever a chunk fills up: with 30 bytes of room, a write of 100
        // puts 30 here and 70 in the next chunk. Multi-byte text must therefore not come this way.
        size_t room = kChunkText - tail_->used;
        size_t k = n < room ? n : room;
        std::memcpy(tail_->text + tail_->used, bytes, k);
        tail_->used += uint32_t(k);
        bytes += k;
        n -= k;
    }
}

void JSONOutput::writeSequence(const char* bytes, size_t n) {
    // A 3-byte sequence that finds 2 bytes of room goes whole into a new chunk and leaves those 2
    // unused. The room is not checked again after addChunk(), so n must not exceed kChunkText.
    if (!tail_ || tail_->used + n > kChunkText)
        addChunk();
    std::memcpy(tail_->text + tail_->used, bytes, n);
    tail_->used += uint32_t(n);
}

// The lead byte alone gives the length of a sequence, and the bytes after it are read without a
// test against end, so a chunk must hold whole sequences. The buffer needs room for the units
// toString() counted, and U may be uint8_t only if no lead byte reached 0xC4.
template <typename U>
void JSONOutput::decodeInto(U* out) const {
    for (const Chunk* c = head_; c; c = c->next) {
        const auto* p = reinterpret_cast<const uint8_t*>(c->text);
        const uint8_t* end = p + c->used;
        while (p < end) {
            uint32_t b = *p++;
            if (b < 0x80) {
                *out++ = U(b);
            } else if (b < 0xE0) {
                *out++ = U(((b & 0x1F) << 6) | (p[0] & 0x3F));
                p += 1;
            } else if (b < 0xF0) {
                *out++ = U(((b & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else {
                // F0 9F 98 80 gives 0x1F600. Less 0x10000 that is 0xF600, whose upper bits 0x3D
                // and lower ten bits 0x200 become the pair D83D DE00.
                uint32_t cp = ((b & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                p += 3;
                *out++ = U(0xD800 + ((cp - 0x10000) >> 10));
                *out++ = U(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
        }
    }
}

// No UTF-8 sequence is split between chunks (multi-byte text is written with
// writeSequence), so each chunk decodes on its own, straight into the string.
String* JSONOutput::toString(Toplevel* toplevel) {
    AvmCore* core = toplevel->core();
    // The first pass counts the UTF-16 units and finds the narrowest form that holds them, so that
    // the string can be created at its final size.
    uint64_t units = 0;
    bool ascii = true, wide = false;
    for (Chunk* c = head_; c; c = c->next) {
        uint32_t i = 0;
        // Eight ASCII bytes at a time.
        for (uint64_t w; i + 8 <= c->used; i += 8) {
            std::memcpy(&w, c->text + i, 8);
            // One high bit among the eight bytes ends the fast loop without advancing i, so the
            // byte loop below goes over this group again and finishes the chunk.
            if (w & 0x8080808080808080ull)
                break;
            units += 8;
        }
        for (; i < c->used; i++) {
            uint8_t b = uint8_t(c->text[i]);
            if (b < 0x80) {
                units++;
                continue;
            }
            ascii = false;
            // A continuation byte adds no unit, because its lead byte has been counted for the
            // whole sequence.
            if ((b & 0xC0) == 0x80)
                continue;
            units += b >= 0xF0 ? 2 : 1;
            // Lead byte 0xC3 reaches up to U+00FF and 0xC4 starts at U+0100. Text with C3 A9
            // (U+00E9) can stay 8-bit, while a single C4 80 makes the whole string 16-bit.
            wide = wide || b >= 0xC4;
        }
    }
    if (units == 0)
        return core->emptyString();
    int32_t width = wide ? 1 : 0;
    // The limit is on bytes, so a 16-bit string may have half as many units: 0x40000000 units pass
    // as 8-bit and throw as 16-bit. The 64-bit shift cannot wrap for such counts.
    if ((units << width) > uint64_t(INT32_MAX))
        toplevel->throwError(1000);
    String* s = String::createDynamic(core->gc, nullptr, int32_t(units), width, ascii);
    void* buffer = const_cast<void*>(s->chars());
    if (ascii) {
        auto* out = static_cast<uint8_t*>(buffer);
        for (Chunk* c = head_; c; c = c->next) {
            std::memcpy(out, c->text, c->used);
            out += c->used;
        }
        return s;
    }
    if (wide)
        decodeInto(static_cast<uint16_t*>(buffer));
    else
        decodeInto(static_cast<uint8_t*>(buffer));
    return s;
}

// ---- Serializer ------------------------------------------------------------------

namespace {

constexpr uint32_t kDescribeFlags = TypeDescriber::INCLUDE_BASES | TypeDescriber::INCLUDE_VARIABLES |
                                    TypeDescriber::INCLUDE_ACCESSORS | TypeDescriber::INCLUDE_METADATA |
                                    TypeDescriber::INCLUDE_TRAITS | TypeDescriber::HIDE_OBJECT;
// Stops the build if a change to the TypeDescriber flags alters the combination that
// declaredMembers() asks for.
static_assert(kDescribeFlags == 1370);

// One UTF-16 unit range as UTF-8 (a surrogate pair as one 4-byte sequence).
int32_t encodeUnit(uint32_t u, char* out) {
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    // A surrogate passed in alone also lands here and takes three bytes. decodeInto() turns them
    // back into the same unit, which is how surrogates in the gap survive.
    if (u < 0x10000) {
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (u >> 18));
    out[1] = char(0x80 | ((u >> 12) & 0x3F));
    out[2] = char(0x80 | ((u >> 6) & 0x3F));
    out[3] = char(0x80 | (u & 0x3F));
    return 4;
}

const char kHex[] = "0123456789abcdef";

} // namespace

// Members are initialised in the order of their declaration, so core_ and ktoJSON_ must stay
// declared ahead of the two Multinames built from them.
JSONSerializer::JSONSerializer(Toplevel* toplevel, Namespace* as3, ScriptObject* propertyList, ScriptObject* replacer,
                               String* gap)
    : toplevel_(toplevel),
      core_(toplevel->core()),
      propertyList_(propertyList),
      replacer_(replacer),
      ktoJSON_(core_->internConstantStringLatin1("toJSON")),
      as3ToJSON_(as3, ktoJSON_),
      publicToJSON_(core_->findPublicNamespace(), ktoJSON_),
      active_(HeapAtomTable::create(core_->gc, 2)) {
    // Ten units at most, three bytes each (lone surrogates included).
    int32_t n = gap ? gap->length() : 0;
    // The units are encoded one by one, so a surrogate pair in the gap becomes two 3-byte
    // sequences. Ten units need at most 30 of the 64 bytes in gap_.
    for (int32_t i = 0; i < n && i < 10; i++)
        gapLength_ += uint32_t(encodeUnit(String::codeUnitAt(gap, i), gap_ + gapLength_));
}

JSONSerializer::~JSONSerializer() = default;

String* JSONSerializer::intern(const char* text) { return core_->internConstantStringLatin1(text); }

Atom JSONSerializer::stringify(Atom value) {
    // The holder gives the outermost value an owner and a key like those of a member, so toJSON
    // gets the empty string as key and the replacer has an object to be called on.
    ScriptObject* holder = toplevel_->objectClass->newObject();
    Atom empty = core_->emptyString()->toAtom();
    holder->setAtomProperty(empty, value);
    Atom v = holder->getAtomProperty(empty);
    if (!serialize(v, empty, holder, kNoPrefix, false))
        return nullStringAtom;
    return out_.toString(toplevel_)->toAtom();
}

Atom JSONSerializer::callToJSON(Atom value, Atom key) {
    VTable* vt = toplevel_->toVTable(value);
    const Multiname* name = nullptr;
    // A toJSON in the as3 namespace wins over a public one. If the property found is not a
    // function the value is used as it stands, and the other name is not tried.
    if (toplevel_->hasProperty(value, &as3ToJSON_, vt))
        name = &as3ToJSON_;
    else if (toplevel_->hasProperty(value, &publicToJSON_, vt))
        name = &publicToJSON_;
    if (!name)
        return value;
    Atom f = toplevel_->getProperty(value, name, vt);
    if (!core_->isFunction(f))
        return value;
    // argv[0] is the receiver and is not counted, hence a count of 1 for two atoms. Array indexes
    // arrive as integer atoms and are passed on as text.
    Atom argv[2] = {value, isInteger(key) ? core_->intToString(atomInt(key))->toAtom() : key};
    return AvmCore::atomToScriptObject(f)->call(1, argv);
}

bool JSONSerializer::serialize(Atom v, Atom key, ScriptObject* holder, Prefix prefix, bool member) {
    // The recursion is as deep as the data, and a toJSON that keeps returning new objects is not
    // caught by the cycle check, so the stack is tested on entry.
    core_->stackCheck(toplevel_);
    if (!isNullOrUndefined(v))
        v = callToJSON(v, key);
    // The replacer sees what toJSON returned. It is also called for null and undefined, so it can
    // supply a value for a member that would otherwise be left out.
    if (replacer_) {
        Atom argv[3] = {holder->toAtom(), isString(key) ? key : core_->string(key)->toAtom(), v};
        v = replacer_->call(2, argv);
    }
    // This test has to come before writePrefix(): output cannot be taken back, and a skipped value
    // must leave neither a comma nor a name behind.
    if (isUndefined(v) || isNamespace(v) || core_->isFunction(v))
        return false;
    writePrefix(prefix);
    if (member) {
        writeQuoted(static_cast<String*>(atomPtr(key)));
        out_.put(':');
        if (gapLength_)
            out_.put(' ');
    }
    if (isNull(v)) {
        out_.write("null", 4);
    } else if (isString(v)) {
        writeQuoted(static_cast<String*>(atomPtr(v)));
    } else if (isBoolean(v)) {
        if (v == trueAtom)
            out_.write("true", 4);
        else
            out_.write("false", 5);
    } else if (isNumber(v)) {
        writeNumber(v);
    } else {
        ScriptObject* o = AvmCore::atomToScriptObject(v);
        if (o->asArray() || isVector(o))
            writeArray(o);
        else
            writeObject(o);
    }
    return true;
}

bool JSONSerializer::isVector(ScriptObject* o) const {
    // The mask has one bit for each builtin type number, so a single call tests for the four
    // vector types. Types derived from the object vector are left to the subtype test below.
    constexpr uint32_t kVectors = (1u << BUILTIN_vectordouble) | (1u << BUILTIN_vectorint) |
                                  (1u << BUILTIN_vectorobj) | (1u << BUILTIN_vectoruint);
    if (core_->isBuiltinTypeOneOf(o->toAtom(), kVectors))
        return true;
    Traits* vo = core_->traits->vectorobj_itraits;
    return vo && o->traits()->subtypeof(vo);
}

void JSONSerializer::writePrefix(Prefix prefix) {
    if (prefix == kNoPrefix)
        return;
    if (prefix == kSeparator)
        out_.put(',');
    // kFirst and kSeparator both start a new line, but only kSeparator puts a comma before it.
    // depth_ already includes the container being written, so members of the outermost object get
    // one gap.
    if (gapLength_) {
        out_.put('\n');
        for (uint32_t i = 0; i < depth_; i++)
            out_.writeSequence(gap_, gapLength_);
    }
}

void JSONSerializer::writeClosing(bool wrote, char bracket) {
    if (wrote && gapLength_) {
        out_.put('\n');
        for (uint32_t i = 0; i < depth_; i++)
            out_.writeSequence(gap_, gapLength_);
    }
    out_.put(bracket);
}

void JSONSerializer::writeNumber(Atom v) {
    char buf[MathUtils::kDtoaBufferSize];
    if (isInteger(v)) {
        // size goes in as the capacity of the buffer and is then used as the length of the text.
        // The text is written from the returned pointer, which need not be the start of buf.
        int32_t size = int32_t(sizeof buf);
        char* text = MathUtils::convertIntegerToString(atomInt(v), buf, size, 10, false);
        out_.write(text, size_t(size));
        return;
    }
    double d = atomDouble(v);
    // JSON has no form for NaN or the infinities, so they become null.
    if (!std::isfinite(d)) {
        out_.write("null", 4);
        return;
    }
    int32_t n = MathUtils::formatDouble(buf, d, MathUtils::kShortest, 15);
    out_.write(buf, size_t(n));
}

void JSONSerializer::writeQuoted(String* s) {
    out_.put('"');
    int32_t n = s->length();
    char buf[16];
    auto escape = [&](uint32_t u) {
        switch (u) {
        case '"':
            out_.write("\\\"", 2);
            return;
        case '\\':
            out_.write("\\\\", 2);
            return;
        case 8:
            out_.write("\\b", 2);
            return;
        case 9:
            out_.write("\\t", 2);
            return;
        case 10:
            out_.write("\\n", 2);
            return;
        case 12:
            out_.write("\\f", 2);
            return;
        case 13:
            out_.write("\\r", 2);
            return;
        default:
            buf[0] = '\\';
            buf[1] = 'u';
            buf[2] = kHex[(u >> 12) & 15];
            buf[3] = kHex[(u >> 8) & 15];
            buf[4] = kHex[(u >> 4) & 15];
            buf[5] = kHex[u & 15];
            out_.write(buf, 6);
        }
    };
    if (s->is8Bit()) {
        const uint8_t* p = s->chars8();
        // run marks the start of the plain text not yet written. In a"b the quote at index 1
        // flushes the a, sets run to 2 and is escaped, and the b goes out with the write after the
        // loop.
        int32_t run = 0;
        for (int32_t i = 0; i < n; i++) {
            uint8_t c = p[i];
            if (c >= 32 && c < 0x80 && c != '"' && c != '\\')
                continue;
            out_.write(reinterpret_cast<const char*>(p + run), size_t(i - run));
            run = i + 1;
            if (c >= 0x80)
                out_.writeSequence(buf, size_t(encodeUnit(c, buf)));
            else
                escape(c);
        }
        out_.write(reinterpret_cast<const char*>(p + run), size_t(n - run));
    } else {
        const uint16_t* p = s->chars16();
        for (int32_t i = 0; i < n; i++) {
            uint32_t u = p[i];
            if (u >= 32 && u < 0x80 && u != '"' && u != '\\') {
                out_.put(char(u));
            } else if (u < 0x80) {
                escape(u);
            } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half is then stepped
                // over, or it would be written again as a lone surrogate.
                uint32_t c = 0x10000 + ((u - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                out_.writeSequence(buf, size_t(encodeUnit(c, buf)));
                i++;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // UTF-8 has no form for a lone surrogate: escaped, so the
                // text still parses back to the same string.
                escape(u);
            } else {
                out_.writeSequence(buf, size_t(encodeUnit(u, buf)));
            }
        }
    }
    out_.put('"');
}

void JSONSerializer::enter(ScriptObject* o) {
    // active_ holds only the objects on the path down to this one, since leave() removes them. The
    // same object in two sibling members is therefore written twice, and only one that contains
    // itself is an error.
    if (active_->contains(o->toAtom()))
        toplevel_->throwTypeError(1129);
    active_->add(o->toAtom(), trueAtom, toplevel_);
    depth_++;
}

void JSONSerializer::leave(ScriptObject* o) {
    depth_--;
    active_->remove(o->toAtom());
}

void JSONSerializer::writeArray(ScriptObject* o) {
    enter(o);
    out_.put('[');
    // The length is read once, so script code run for an element does not change how many elements
    // are written.
    uint32_t n = o->getLengthProperty();
    Prefix prefix = kFirst;
    for (uint32_t i = 0; i < n; i++) {
        Atom key = i <= uint32_t(kIntAtomMax) ? makeIntAtom(int32_t(i)) : core_->uintToString(i)->toAtom();
        // An element that writes nothing must still keep its place, so [undefined, 1] becomes
        // [null,1]. serialize() has not written the prefix in that case, so it is written here.
        if (!serialize(o->getUintProperty(i), key, o, prefix, false)) {
            writePrefix(prefix);
            out_.write("null", 4);
        }
        prefix = kSeparator;
    }
    // writeClosing() indents by depth_, so leave() must first bring it back to the outer level.
    leave(o);
    writeClosing(n > 0, ']');
}

bool JSONSerializer::writeMember(ScriptObject* o, Atom key, Atom value, Prefix prefix) {
    return serialize(value, key, o, prefix, true);
}

ScriptObject* JSONSerializer::declaredMembers(ScriptObject* o) {
    Traits* t = o->traits();
    // A plain object declares nothing once Object's own traits are hidden.
    if (t == core_->traits->object_itraits)
        return nullptr;
    if (!members_)
        members_ = HeapAtomTable::create(core_->gc, 2);
    Atom key = pointerToAtom(t, kDoubleType);
    // Objects with the same traits share one list, so a type is described once per serializer.
    // Testing with contains() lets a stored null count as an answer too.
    if (members_->contains(key))
        return AvmCore::atomToScriptObject(members_->get(key));
    ScriptObject* names = nullptr;
    TypeDescriber describer(toplevel_);
    ScriptObject* d = AvmCore::atomToScriptObject(describer.describeType(o->toAtom(), kDescribeFlags));
    ScriptObject* traits = d ? AvmCore::atomToScriptObject(d->getAtomProperty(intern("traits")->toAtom())) : nullptr;
    Atom kname = intern("name")->toAtom();
    String* transient = intern("Transient");
    for (const char* group : {"variables", "accessors"}) {
        ScriptObject* list = traits ? AvmCore::atomToScriptObject(traits->getAtomProperty(intern(group)->toAtom())) : nullptr;
        uint32_t n = list ? list->getLengthProperty() : 0;
        for (uint32_t i = 0; i < n; i++) {
            ScriptObject* entry = AvmCore::atomToScriptObject(list->getUintProperty(i));
            if (!entry)
                continue;
            Atom access = entry->getAtomProperty(intern("access")->toAtom());
            // Only an access text that starts with r, such as readonly or readwrite, is kept,
            // because the value has to be read.
            if (!isString(access) || static_cast<String*>(atomPtr(access))->length() == 0 ||
                String::codeUnitAt(static_cast<String*>(atomPtr(access)), 0) != 'r')
                continue;
            bool skip = false;
            ScriptObject* md = AvmCore::atomToScriptObject(entry->getAtomProperty(intern("metadata")->toAtom()));
            uint32_t m = md ? md->getLengthProperty() : 0;
            for (uint32_t j = 0; j < m && !skip; j++) {
                ScriptObject* item = AvmCore::atomToScriptObject(md->getUintProperty(j));
                Atom mname = item ? item->getAtomProperty(kname) : undefinedAtom;
                skip = isString(mname) && String::equals(static_cast<String*>(atomPtr(mname)), transient);
            }
            Atom name = entry->getAtomProperty(kname);
            if (skip || !isString(name))
                continue;
            if (!names)
                names = newArray(toplevel_);
            // The entries are interned strings, which lets writeObject() cast them and build a
            // Multiname without further checks.
            static_cast<ArrayObject*>(names)->push(core_->internStringAtom(name)->toAtom());
        }
    }
    members_->add(key, names ? names->toAtom() : nullObjectAtom, toplevel_);
    return names;
}

void JSONSerializer::writeObject(ScriptObject* o) {
    enter(o);
    out_.put('{');
    Prefix prefix = kFirst;
    bool wrote = false;
    // prefix moves on to kSeparator only after a member was really written. For {a: undefined, b:
    // 1} the a leaves it at kFirst, so b gets no comma.
    auto member = [&](Atom key, Atom value) {
        if (writeMember(o, key, value, prefix)) {
            prefix = kSeparator;
            wrote = true;
        }
    };
    VTable* vt = toplevel_->toVTable(o->toAtom());
    Namespace* pub = core_->findPublicNamespace();
    if (propertyList_) {
        // The list alone decides which members are written and in what order. Entries that are
        // neither strings nor integers from 0 up are passed over.
        uint32_t n = propertyList_->getLengthProperty();
        for (uint32_t i = 0; i < n; i++) {
            Atom e = propertyList_->getUintProperty(i);
            if (isString(e)) {
                String* name = core_->internStringAtom(e);
                Multiname mn(pub, name);
                member(name->toAtom(), toplevel_->getProperty(o->toAtom(), &mn, vt));
            } else if (isInteger(e) && atomInt(e) >= 0) {
                member(core_->internInt(atomInt(e))->toAtom(), o->getAtomProperty(e));
            }
        }
    } else {
        // Names first: toJSON and the replacer may change the object.
        AtomList names(core_->gc, 0);
        for (int32_t i = o->nextNameIndex(0); i != 0; i = o->nextNameIndex(i))
            names.add(o->nextName(i));
        // Declared members are written ahead of the names collected above.
        if (ScriptObject* declared = declaredMembers(o)) {
            uint32_t n = declared->getLengthProperty();
            for (uint32_t i = 0; i < n; i++) {
                Atom name = declared->getUintProperty(i);
                Multiname mn(pub, static_cast<String*>(atomPtr(name)));
                member(name, toplevel_->getProperty(o->toAtom(), &mn, vt));
            }
        }
        for (uint32_t i = 0, n = names.length(); i < n; i++) {
            Atom name = names.get(i);
            if (isString(name)) {
                // Asked only now, just before the value is read, because writing an earlier member
                // may have run script code that changed the object.
                if (!o->getAtomPropertyIsEnumerable(name))
                    continue;
                member(name, o->getAtomProperty(name));
            } else if (isInteger(name)) {
                // A member key must be a string atom, since serialize() casts it, so integer names
                // are turned into text first.
                Atom text = core_->internInt(atomInt(name))->toAtom();
                member(text, o->getAtomProperty(text));
            } else if (!isNullOrUndefined(name)) {
                member(core_->string(name)->toAtom(), o->getAtomProperty(name));
            }
        }
    }
    leave(o);
    writeClosing(wrote, '}');
}

} // namespace skarvel
