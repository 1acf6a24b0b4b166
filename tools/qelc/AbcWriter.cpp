/*
 * Serializes an AbcFile into ABC bytes, in the section order that readAbc expects. ByteWriter
 * supplies the primitive encodings and appends to one growing buffer, while writeAbc walks the
 * model tables and writeTraits handles the trait lists shared by instances, classes, scripts and
 * bodies. Counts and presence flags are derived from the model's lists, so an edited model needs
 * no separate bookkeeping for them. Indexes are written as they stand, without checking that they
 * exist. Failures throw AbcError with id 0, which sets them apart from the numbered loader errors.
 */
#include "tools/qelc/AbcWriter.h"

#include <cstring>
#include <string>

#include "tools/qelc/AbcError.h"

namespace qelc::abc {

void ByteWriter::u16(uint16_t v) {
    u8(v & 0xFF);
    u8(v >> 8);
}

void ByteWriter::u32Fixed(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
}

// Inverse of the reader's u32(): 300 leaves 0x2C with the continuation bit, then 2, giving AC 02.
// The test comes last so that 0 still produces one byte.
void ByteWriter::u32(uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        u8(b);
    } while (v);
}

// Refuses what the reader's u30() would reject, so an oversized index fails at writing time and
// not when the block is loaded.
void ByteWriter::u30(uint32_t v) {
    if (v > 0x3FFFFFFF) throw AbcError(0, "value " + std::to_string(v) + " does not fit a u30");
    u32(v);
}

// Negative values are not shortened: -1 becomes 0xFFFFFFFF and takes five bytes, FF FF FF FF 0F.
// The reader casts the same 32 bits back.
void ByteWriter::s32(int32_t v) { u32(static_cast<uint32_t>(v)); }

// Keeps the low three bytes of the two's complement form, so -2 gives FE FF FF. The top byte is
// dropped unchecked; callers must keep v between -8388608 and 8388607.
void ByteWriter::s24(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    u8(u & 0xFF);
    u8((u >> 8) & 0xFF);
    u8((u >> 16) & 0xFF);
}

void ByteWriter::d64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) u8((bits >> (8 * i)) & 0xFF);
}

void ByteWriter::bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

// The prefix counts bytes, not characters, and no terminator follows. The size is tested before
// the cast, which could otherwise cut a large value down to one that passes u30().
void ByteWriter::string(std::string_view s) {
    if (s.size() > 0x3FFFFFFF) throw AbcError(0, "string too long");
    u30(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
}

namespace {

// Pools keep their implicit entry 0; an empty pool is written as count 0.
uint32_t poolCount(size_t size) { return size <= 1 ? 0 : static_cast<uint32_t>(size); }

void writeCount(ByteWriter& w, size_t n) {
    if (n > 0x3FFFFFFF) throw AbcError(0, "table too large");
    w.u30(static_cast<uint32_t>(n));
}

void writeTraits(ByteWriter& w, const std::vector<Trait>& traits) {
    writeCount(w, traits.size());
    for (const Trait& t : traits) {
        w.u30(t.name);
        uint8_t attrs = t.attrs & (kTraitFinal | kTraitOverride);
        // Derived from the list, so adding or removing metadata in the model cannot leave the bit
        // out of step with what is written below.
        if (!t.metadata.empty()) attrs |= kTraitMetadata;
        w.u8(static_cast<uint8_t>(static_cast<uint8_t>(t.kind) | attrs));
        switch (t.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
            w.u30(t.slotId);
            w.u30(t.typeName);
            w.u30(t.value.index);
            // Mirrors readTraits, which expects a kind byte only after a nonzero index.
            if (t.value.index != 0) w.u8(static_cast<uint8_t>(t.value.kind));
            break;
        case TraitKind::Method:
        case TraitKind::Getter:
        case TraitKind::Setter:
            w.u30(t.dispId);
            w.u30(t.method);
            break;
        case TraitKind::Class:
            w.u30(t.slotId);
            w.u30(t.classIndex);
            break;
        case TraitKind::Function:
            w.u30(t.slotId);
            w.u30(t.function);
            break;
        }
        if (!t.metadata.empty()) {
            writeCount(w, t.metadata.size());
            for (uint32_t m : t.metadata) w.u30(m);
        }
    }
}

}  // namespace

std::vector<uint8_t> writeAbc(const AbcFile& abc) {
    // The class section carries no count of its own and is read with the instance count, so tables
    // of different length would make the reader misplace everything after them.
    if (abc.instances.size() != abc.classes.size())
        throw AbcError(0, "instance and class tables differ in length");
    ByteWriter w;
    w.u16(abc.minorVersion);
    w.u16(abc.majorVersion);

    w.u30(poolCount(abc.ints.size()));
    for (size_t i = 1; i < abc.ints.size(); ++i) w.s32(abc.ints[i]);
    w.u30(poolCount(abc.uints.size()));
    for (size_t i = 1; i < abc.uints.size(); ++i) w.u32(abc.uints[i]);
    w.u30(poolCount(abc.doubles.size()));
    for (size_t i = 1; i < abc.doubles.size(); ++i) w.d64(abc.doubles[i]);
    w.u30(poolCount(abc.strings.size()));
    for (size_t i = 1; i < abc.strings.size(); ++i) {
        w.string(abc.strings[i]);
    }
    w.u30(poolCount(abc.namespaces.size()));
    for (size_t i = 1; i < abc.namespaces.size(); ++i) {
        w.u8(static_cast<uint8_t>(abc.namespaces[i].kind));
        w.u30(abc.namespaces[i].name);
    }
    w.u30(poolCount(abc.nsSets.size()));
    for (size_t i = 1; i < abc.nsSets.size(); ++i) {
        writeCount(w, abc.nsSets[i].namespaces.size());
        for (uint32_t ns : abc.nsSets[i].namespaces) w.u30(ns);
    }
    w.u30(poolCount(abc.multinames.size()));
    for (size_t i = 1; i < abc.multinames.size(); ++i) {
        const Multiname& m = abc.multinames[i];
        w.u8(static_cast<uint8_t>(m.kind));
        // Field order depends on the kind: a QName puts the namespace before the name, a Multiname
        // puts the name before the set. Swapping them would still parse as numbers but refer to
        // the wrong entries.
        switch (m.kind) {
        case MnKind::QName: case MnKind::QNameA:
            w.u30(m.ns);
            w.u30(m.name);
            break;
        case MnKind::RTQName: case MnKind::RTQNameA:
            w.u30(m.name);
            break;
        case MnKind::RTQNameL: case MnKind::RTQNameLA:
            break;
        case MnKind::Multiname: case MnKind::MultinameA:
            w.u30(m.name);
            w.u30(m.nsSet);
            break;
        case MnKind::MultinameL: case MnKind::MultinameLA:
            w.u30(m.nsSet);
            break;
        case MnKind::TypeName:
            w.u30(m.base);
            // The model allows a list here, but readAbc accepts a type name only with exactly one
            // parameter.
            writeCount(w, m.params.size());
            for (uint32_t p : m.params) w.u30(p);
            break;
        }
    }

    writeCount(w, abc.methods.size());
    for (const MethodInfo& m : abc.methods) {
        writeCount(w, m.paramTypes.size());
        w.u30(m.returnType);
        for (uint32_t t : m.paramTypes) w.u30(t);
        w.u30(m.name);
        // Both presence bits are cleared and set again from the lists. A method whose optional
        // values were all removed thus loses the bit, and no stray count is expected after it.
        uint8_t flags = m.flags & ~(kHasOptional | kHasParamNames);
        if (!m.options.empty()) flags |= kHasOptional;
        if (!m.paramNames.empty()) flags |= kHasParamNames;
        w.u8(flags);
        if (!m.options.empty()) {
            writeCount(w, m.options.size());
            for (const ConstValue& o : m.options) {
                w.u30(o.index);
                w.u8(static_cast<uint8_t>(o.kind));
            }
        }
        if (!m.paramNames.empty()) {
            // The format stores no count for names, so the reader takes one per parameter; a
            // shorter or longer list would shift the next method.
            if (m.paramNames.size() != m.paramTypes.size())
                throw AbcError(0, "parameter names do not match the parameter count");
            for (uint32_t n : m.paramNames) w.u30(n);
        }
    }

    writeCount(w, abc.metadata.size());
    for (const Metadata& md : abc.metadata) {
        w.u30(md.name);
        writeCount(w, md.items.size());
        for (const MetadataItem& it : md.items) w.u30(it.key);
        for (const MetadataItem& it : md.items) w.u30(it.value);
    }

    writeCount(w, abc.instances.size());
    for (const InstanceInfo& in : abc.instances) {
        w.u30(in.name);
        w.u30(in.superName);
        uint8_t flags = in.flags & ~kClassProtectedNs;
        // The reader strips this flag from the model, so it must be restored here. Without it, the
        // namespace index that follows would be read as the interface count.
        if (in.protectedNs != 0) flags |= kClassProtectedNs;
        w.u8(flags);
        if (in.protectedNs != 0) w.u30(in.protectedNs);
        writeCount(w, in.interfaces.size());
        for (uint32_t i : in.interfaces) w.u30(i);
        w.u30(in.iinit);
        writeTraits(w, in.traits);
    }
    for (const ClassInfo& c : abc.classes) {
        w.u30(c.cinit);
        writeTraits(w, c.traits);
    }
    writeCount(w, abc.scripts.size());
    for (const ScriptInfo& s : abc.scripts) {
        w.u30(s.init);
        writeTraits(w, s.traits);
    }
    // Written even when there are no bodies or scripts. The reader then still finds bytes left
    // after the scripts and reads the count.
    writeCount(w, abc.bodies.size());
    for (const MethodBody& b : abc.bodies) {
        w.u30(b.method);
        w.u30(b.maxStack);
        w.u30(b.localCount);
        w.u30(b.initScopeDepth);
        w.u30(b.maxScopeDepth);
        writeCount(w, b.code.size());
        w.bytes(b.code.data(), b.code.size());
        writeCount(w, b.exceptions.size());
        for (const ExceptionInfo& e : b.exceptions) {
            w.u30(e.from);
            w.u30(e.to);
            w.u30(e.target);
            w.u30(e.excType);
            w.u30(e.varName);
        }
        writeTraits(w, b.traits);
    }
    return std::move(w.data());
}

}  // namespace qelc::abc
