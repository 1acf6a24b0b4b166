/*
 * Collects the parts of an ABC block in memory and serialises them to bytes for tests. The add
 * functions append to the member vectors and return the index that other entries use: pool entries
 * count from 1, methods and classes from 0. build() then walks the sections in order and writes
 * each from its vector, or copies replacement bytes in its place. Counts and lengths can be
 * overridden and indices are written unchecked, so a test can also produce malformed blocks.
 */
#include "tests/support/AbcBuilder.h"

#include <cstring>

namespace qeltest {

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. After four bytes at most four bits remain, so the fifth byte needs no test, and a full
// 32-bit value is written without being cut to 30 bits.
void AbcWriter::u30(uint32_t v) {
    for (int i = 0; i < 4; i++) {
        if (v < 0x80) {
            u8(v);
            return;
        }
        u8((v & 0x7F) | 0x80);
        v >>= 7;
    }
    u8(v);
}

// Shifting the copied bits puts the lowest byte first whatever the byte order of the host.
void AbcWriter::d64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; i++)
        u8(uint32_t(bits >> (8 * i)) & 0xFF);
}

namespace {
// Index 0 of a pool is implicit and never written, so the stored count is one more than the number
// of entries: three strings give 4. An empty pool is stored as 0, not 1.
template <class T>
uint32_t poolCount(const std::vector<T>& v) {
    return v.empty() ? 0 : uint32_t(v.size() + 1);
}
} // namespace

void AbcBuilder::writeTraits(AbcWriter& w, const std::vector<Trait>& traits) const {
    w.u30(uint32_t(traits.size()));
    for (const Trait& t : traits) {
        w.u30(t.name);
        // The low four bits select the trait's layout and the high bits are attributes. The
        // metadata attribute is added whenever the list is not empty, so callers need not set it.
        uint8_t kind = t.kind;
        if (!t.metadata.empty())
            kind |= abc::kAttrMetadata;
        w.u8(kind);
        switch (kind & 0x0F) {
        case abc::kTraitSlot:
        case abc::kTraitConst:
            w.u30(t.id);
            w.u30(t.index);
            w.u30(t.valueIndex);
            // The kind byte exists only after a nonzero value index; writing it after 0 would
            // shift everything that follows.
            if (t.valueIndex)
                w.u8(t.valueKind);
            break;
        case abc::kTraitClass:
            w.u30(t.id);
            w.u30(t.index);
            break;
        default: // methods, getters, setters, and the kinds a reader refuses
            w.u30(t.id);
            w.u30(t.index);
            break;
        }
        // Tests the flag, not the list: a caller who sets the attribute with no metadata gets a
        // count of 0, which keeps the record readable.
        if (kind & abc::kAttrMetadata) {
            w.u30(uint32_t(t.metadata.size()));
            for (uint32_t m : t.metadata)
                w.u30(m);
        }
    }
}

void AbcBuilder::writeSection(AbcWriter& w, Section s) const {
    // An override changes only the number written. All entries still follow, so the count and the
    // data can be made to disagree.
    auto count = [&](uint32_t natural) { return countOverride[s] ? *countOverride[s] : natural; };
    switch (s) {
    case kVersion:
        w.u16(minor);
        w.u16(major);
        break;
    case kInts:
        w.u30(count(poolCount(ints)));
        for (int32_t v : ints)
            w.s32(v);
        break;
    case kUints:
        w.u30(count(poolCount(uints)));
        for (uint32_t v : uints)
            w.u32(v);
        break;
    case kDoubles:
        w.u30(count(poolCount(doubles)));
        for (double v : doubles)
            w.d64(v);
        break;
    case kStrings:
        w.u30(count(poolCount(strings)));
        for (const std::string& v : strings)
            w.str(v);
        break;
    case kNamespaces:
        w.u30(count(poolCount(namespaces)));
        for (const Namespace& n : namespaces) {
            w.u8(n.kind);
            w.u30(n.name);
        }
        break;
    case kNsSets:
        w.u30(count(poolCount(nsSets)));
        for (const auto& set : nsSets) {
            w.u30(uint32_t(set.size()));
            for (uint32_t n : set)
                w.u30(n);
        }
        break;
    case kMultinames:
        w.u30(count(poolCount(multinames)));
        for (const Multiname& m : multinames) {
            w.u8(m.kind);
            // The kind decides how many operands follow: two, one or none. An unlisted kind is
            // written as its kind byte alone.
            switch (m.kind) {
            case abc::kQName:
            case abc::kQNameA:
            case abc::kMultiname:
            case abc::kMultinameA:
                w.u30(m.a);
                w.u30(m.b);
                break;
            case abc::kRTQName:
            case abc::kRTQNameA:
            case abc::kMultinameL:
            case abc::kMultinameLA:
                w.u30(m.a);
                break;
            case abc::kRTQNameL:
            case abc::kRTQNameLA:
                break;
            case abc::kTypeName:
                // `b` is written as given, ahead of the parameters; it is not derived from
                // params.size(), so the caller must keep the two in step.
                w.u30(m.a);
                w.u30(m.b);
                for (uint32_t p : m.params)
                    w.u30(p);
                break;
            default:
                break;
            }
        }
        break;
    case kMethods:
        w.u30(count(uint32_t(methods.size())));
        for (const Method& m : methods) {
            w.u30(m.paramCount ? *m.paramCount : uint32_t(m.paramTypes.size()));
            w.u30(m.returnType);
            for (uint32_t p : m.paramTypes)
                w.u30(p);
            w.u30(m.name);
            w.u8(m.flags);
            if (m.flags & abc::kMethodHasOptional) {
                w.u30(m.optionCount ? *m.optionCount : uint32_t(m.options.size()));
                for (const auto& [value, kind] : m.options) {
                    w.u30(value);
                    w.u8(kind);
                }
            }
            // No count precedes the names, so a reader has to rely on the parameter count; a
            // well-formed method has one name per parameter.
            if (m.flags & abc::kMethodHasParamNames)
                for (uint32_t n : m.paramNames)
                    w.u30(n);
        }
        break;
    case kMetadata:
        w.u30(count(uint32_t(metadata.size())));
        for (const Metadata& m : metadata) {
            w.u30(m.name);
            w.u30(uint32_t(m.items.size()));
            // All first members come before all second ones: items (1, 2) and (3, 4) are written
            // as 1, 3, 2, 4.
            for (const auto& item : m.items)
                w.u30(item.first);
            for (const auto& item : m.items)
                w.u30(item.second);
        }
        break;
    case kInstances:
        w.u30(count(uint32_t(instances.size())));
        for (const Instance& in : instances) {
            w.u30(in.name);
            w.u30(in.superName);
            w.u8(in.flags);
            if (in.flags & abc::kClassProtectedNs)
                w.u30(in.protectedNs);
            w.u30(uint32_t(in.interfaces.size()));
            for (uint32_t i : in.interfaces)
                w.u30(i);
            w.u30(in.iinit);
            writeTraits(w, in.traits);
        }
        break;
    case kClasses:
        // This section has no count of its own and ignores an override. Readers use the instance
        // count, so `classes` must have as many entries as `instances`, in the same order.
        for (const Class& c : classes) {
            w.u30(c.cinit);
            writeTraits(w, c.traits);
        }
        break;
    case kScripts:
        w.u30(count(uint32_t(scripts.size())));
        for (const Script& sc : scripts) {
            w.u30(sc.init);
            writeTraits(w, sc.traits);
        }
        break;
    case kBodies:
        w.u30(count(uint32_t(bodies.size())));
        for (const Body& b : bodies) {
            w.u30(b.method);
            w.u30(b.maxStack);
            w.u30(b.localCount);
            w.u30(b.initScopeDepth);
            w.u30(b.maxScopeDepth);
            // An overridden length leaves the code bytes whole, so a reader that believes it finds
            // the handler table at the wrong place.
            w.u30(b.codeLength ? *b.codeLength : uint32_t(b.code.size()));
            w.raw(b.code);
            w.u30(uint32_t(b.handlers.size()));
            for (const Handler& h : b.handlers) {
                w.u30(h.from);
                w.u30(h.to);
                w.u30(h.target);
                w.u30(h.type);
                w.u30(h.name);
            }
            writeTraits(w, b.traits);
        }
        break;
    case kSectionCount:
        break;
    }
}

std::vector<uint8_t> AbcBuilder::build() const {
    AbcWriter w;
    for (int s = 0; s < kSectionCount; s++) {
        // Taken before the section is written, so it is the offset of its first byte. Each build
        // overwrites the offsets of the previous one.
        sectionOffset[s] = w.size();
        if (replaceSection[s])
            w.raw(*replaceSection[s]);
        else
            writeSection(w, Section(s));
    }
    return w.bytes;
}

// Reuses an equal string, so repeated names share one index. The result is the 1-based pool index.
uint32_t AbcBuilder::addString(const std::string& s) {
    for (size_t i = 0; i < strings.size(); i++)
        if (strings[i] == s)
            return uint32_t(i + 1);
    strings.push_back(s);
    return uint32_t(strings.size());
}

uint32_t AbcBuilder::addNamespace(uint8_t kind, const std::string& uri) {
    uint32_t name = addString(uri);
    // Private namespaces are distinct even under the same name, so each call adds a new one; other
    // kinds are shared when kind and name match.
    if (kind != abc::kNsPrivate)
        for (size_t i = 0; i < namespaces.size(); i++)
            if (namespaces[i].kind == kind && namespaces[i].name == name)
                return uint32_t(i + 1);
    namespaces.push_back({kind, name});
    return uint32_t(namespaces.size());
}

uint32_t AbcBuilder::addNsSet(std::vector<uint32_t> members) {
    nsSets.push_back(std::move(members));
    return uint32_t(nsSets.size());
}

uint32_t AbcBuilder::addMultiname(Multiname m) {
    multinames.push_back(std::move(m));
    return uint32_t(multinames.size());
}

uint32_t AbcBuilder::addQName(uint32_t ns, uint32_t name, uint8_t kind) {
    for (size_t i = 0; i < multinames.size(); i++)
        if (multinames[i].kind == kind && multinames[i].a == ns && multinames[i].b == name)
            return uint32_t(i + 1);
    return addMultiname({kind, ns, name, {}});
}

uint32_t AbcBuilder::addPublicQName(const std::string& name, const std::string& uri) {
    // C++ leaves the order of the two argument calls open, so either `uri` or `name` may get the
    // lower string index. The returned multiname index does not depend on it.
    return addQName(addNamespace(abc::kNsPackage, uri), addString(name));
}

// Numbers are appended without a search for duplicates, and the size after the push is the 1-based
// index.
uint32_t AbcBuilder::addInt(int32_t v) {
    ints.push_back(v);
    return uint32_t(ints.size());
}
uint32_t AbcBuilder::addUint(uint32_t v) {
    uints.push_back(v);
    return uint32_t(uints.size());
}
uint32_t AbcBuilder::addDouble(double v) {
    doubles.push_back(v);
    return uint32_t(doubles.size());
}

uint32_t AbcBuilder::addMethod(Method m) {
    methods.push_back(std::move(m));
    // Methods have no implicit entry 0, hence the 0-based index here.
    return uint32_t(methods.size() - 1);
}

uint32_t AbcBuilder::addMethodWithBody(std::vector<uint8_t> code, uint8_t flags, uint32_t localCount) {
    Method m;
    m.flags = flags;
    uint32_t id = addMethod(m);
    Body b;
    // The body refers to its method by id. The two indices differ once a method has been added
    // without a body.
    b.method = id;
    b.localCount = localCount;
    b.code = std::move(code);
    bodies.push_back(std::move(b));
    return id;
}

uint32_t AbcBuilder::addClass(const std::string& name, uint32_t superName, int32_t script, uint8_t flags) {
    Instance in;
    in.name = addPublicQName(name);
    in.superName = superName;
    in.flags = flags;
    // The instance initializer is added before the class initializer: on top of minimal(), whose
    // script uses method 0, the first class gets methods 1 and 2.
    in.iinit = addMethodWithBody();
    instances.push_back(in);
    classes.push_back({addMethodWithBody(), {}});
    uint32_t index = uint32_t(classes.size() - 1);
    // The class becomes a trait of the script only if that script exists; a negative or too large
    // index adds the class without a trait.
    if (script >= 0 && size_t(script) < scripts.size())
        scripts[size_t(script)].traits.push_back(Trait::cls(in.name, index));
    return index;
}

AbcBuilder AbcBuilder::minimal() {
    AbcBuilder b;
    uint32_t init = b.addMethodWithBody();
    b.scripts.push_back({init, {}});
    return b;
}

AbcBuilder AbcBuilder::withObjectClass() {
    AbcBuilder b = minimal();
    // Super name 0 means no base class, and script 0 is the one that minimal() has just added.
    b.addClass("Object", 0, 0, 0);
    return b;
}

} // namespace qeltest
