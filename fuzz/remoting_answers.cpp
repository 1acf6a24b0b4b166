// The answer reader of remoting over HTTP (NetConnection's script side) on
// damaged packets: the version, the headers calling the client, the bodies
// reaching responders by id or client methods by name, AMF0 values and AMF3
// ones behind marker 17. Every input ends in answers, status events or
// nothing: never a crash, a hang or unbounded memory. Inputs are raw packets
// or a valid packet with bytes overwritten where the input says.
#include "api/display/PlayerNatives.h"
#include "api/media/ScriptAmf0.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/MovieHost.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace skarvel;

struct Clock : coreplayer::MovieHost {
    double currentTimeMs() const override { return 1000; }
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}
void putUtf(std::vector<uint8_t>& out, const std::string& s) {
    put16(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
void putValue(std::vector<uint8_t>& out, const std::vector<uint8_t>& v) {
    put32(out, uint32_t(v.size()));
    out.insert(out.end(), v.begin(), v.end());
}
std::vector<uint8_t> amfString(const std::string& s) {
    std::vector<uint8_t> v{0x02};
    putUtf(v, s);
    return v;
}
std::vector<uint8_t> amfNumber(uint64_t bits) {
    std::vector<uint8_t> v{0x00};
    for (int i = 7; i >= 0; i--)
        v.push_back(uint8_t(bits >> (8 * i)));
    return v;
}

// A gateway's answer: a header for the client, results for responders 1 and
// 2 (an object holding a strict array of objects, a typed object), a status
// for 3, a body for a client method, and an AMF3 integer behind marker 17.
const std::vector<uint8_t>& samplePacket() {
    static const std::vector<uint8_t> packet = [] {
        std::vector<uint8_t> p;
        put16(p, 3);
        put16(p, 1);
        putUtf(p, "serverNote");
        p.push_back(0);
        putValue(p, amfString("hi"));
        put16(p, 5);
        // {list: [1, {cells: []}], name: "x"}
        std::vector<uint8_t> object{0x03};
        putUtf(object, "list");
        object.push_back(0x0A);
        put32(object, 2);
        std::vector<uint8_t> one = amfNumber(0x3FF0000000000000ull);
        object.insert(object.end(), one.begin(), one.end());
        object.push_back(0x03);
        putUtf(object, "cells");
        object.push_back(0x0A);
        put32(object, 0);
        object.insert(object.end(), {0x00, 0x00, 0x09});
        putUtf(object, "name");
        std::vector<uint8_t> x = amfString("x");
        object.insert(object.end(), x.begin(), x.end());
        object.insert(object.end(), {0x00, 0x00, 0x09});
        std::vector<uint8_t> typed{0x10};
        putUtf(typed, "remote.Point");
        putUtf(typed, "x");
        std::vector<uint8_t> two = amfNumber(0x4000000000000000ull);
        typed.insert(typed.end(), two.begin(), two.end());
        typed.insert(typed.end(), {0x00, 0x00, 0x09});
        std::vector<uint8_t> status{0x03};
        putUtf(status, "code");
        std::vector<uint8_t> code = amfString("Gateway.Fail");
        status.insert(status.end(), code.begin(), code.end());
        status.insert(status.end(), {0x00, 0x00, 0x09});
        const std::pair<std::string, std::vector<uint8_t>> bodies[] = {
            {"/1/onResult", object},
            {"/2/onResult", typed},
            {"/3/onStatus", status},
            {"pushed", amfString("from the gateway")},
            {"/4/onResult", {0x11, 0x04, 0x85, 0x01}},
        };
        for (const auto& [target, value] : bodies) {
            putUtf(p, target);
            putUtf(p, "null");
            putValue(p, value);
        }
        return p;
    }();
    return packet;
}

struct Session {
    Session() {
        QzGC::GCHeap::init();
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        enter = new QzGC::GCScopedEnter(gc);
        coreplayer::PlayerAvmSettings settings;
        settings.block = &coreplayer::playerBlockTables();
        settings.host = &clock;
        settings.consoleLine = [](const std::string& line) {
            if (std::getenv("QEL_FUZZ_TRACE"))
                std::fprintf(stderr, "%s\n", line.c_str());
        };
        settings.scriptTimeoutSeconds = 0;
        coreplayer::installScriptAmf0(); // readObject's AMF0, as the script bridge installs it
        core = new coreplayer::PlayerAvmCore(gc, settings);
        if (!core->start())
            std::abort();
        core->guarded([&] {
            connectionClass = core->findClassOf(nullptr, "tevix.net.NetConnection");
            responderClass = core->findClassOf(nullptr, "tevix.net.Responder");
            // The runtime's own namespace of the answer reader.
            internalNs = core->internNamespace(core->newNamespaceForURI(
                core->internConstantStringLatin1("http://www.vexli.com/vumbre/player"), Namespace::kPublic));
        });
        if (!connectionClass || !responderClass || !internalNs)
            std::abort();
    }

    // One answer read by a new connection, with responders 1 to 4 waiting.
    void read(const std::vector<uint8_t>& packet, uint32_t encoding) {
        int waiting = -1;
        bool ok = core->guarded([&] {
            Toplevel* tl = connectionClass->toplevel();
            Atom argv[3] = {connectionClass->toAtom(), nullObjectAtom, nullObjectAtom};
            Atom connection = connectionClass->construct(0, argv);
            ScriptObject* responders = tl->objectClass->newObject();
            for (uint32_t id = 1; id <= 4; id++) {
                Atom rargv[2] = {responderClass->toAtom(), nullObjectAtom};
                responders->setUintProperty(id, responderClass->construct(1, rargv));
            }
            ClassClosure* bytesClass = tl->getBuiltinClass(kByteArrayClassId);
            Atom bargv[1] = {bytesClass->toAtom()};
            auto* bytes = static_cast<ByteArrayObject*>(AvmCore::atomToScriptObject(bytesClass->construct(0, bargv)));
            for (uint8_t b : packet)
                bytes->writeByte(b);
            Multiname name(internalNs, core->internConstantStringLatin1("processAnswer"));
            ScriptObject* method = AvmCore::atomToScriptObject(tl->getProperty(connection, &name, tl->toVTable(connection)));
            if (!method)
                std::abort();
            Atom args[4] = {connection, bytes->toAtom(), core->uintToAtom(encoding), responders->toAtom()};
            method->call(3, args);
            waiting = 0;
            for (uint32_t id = 1; id <= 4; id++)
                waiting += responders->hasUintProperty(id) ? 1 : 0;
        });
        // QEL_FUZZ_TRACE=1: what each input came to, for a look by hand.
        if (std::getenv("QEL_FUZZ_TRACE"))
            std::fprintf(stderr, "read %zu bytes: %s, %d responders still waiting\n", packet.size(), ok ? "done" : "threw",
                         waiting);
    }

    Clock clock;
    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    coreplayer::PlayerAvmCore* core = nullptr;
    ClassClosure* connectionClass = nullptr;
    ClassClosure* responderClass = nullptr;
    Namespace* internalNs = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session* session = new Session();
    if (size == 0)
        return 0;
    const uint32_t encoding = (data[0] & 1) ? 3 : 0;
    std::vector<uint8_t> packet;
    if (data[0] & 2) {
        packet.assign(data + 1, data + size);
    } else {
        // Pairs of (position, byte) over the sample.
        packet = samplePacket();
        packet[1] = uint8_t(encoding); // the version the connection reads
        for (size_t i = 1; i + 1 < size; i += 2)
            packet[data[i] % packet.size()] = data[i + 1];
        if (data[0] & 4)
            packet.resize(packet.size() - (data[0] >> 3) % packet.size());
    }
    session->read(packet, encoding);
    return 0;
}
