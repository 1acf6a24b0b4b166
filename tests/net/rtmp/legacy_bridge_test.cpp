// Script-VM objects bridged to the legacy network classes: a script-VM
// connection object (made by a movie compiled by qelc) keeps a legacy
// NetConnection and works it by operation index against the Python
// application peer; the peer's answers come back as responder calls,
// "netStatus" events, client handlers and "asyncError" events, all traced by
// the movie's code. Also the identity of bridged objects in conversions.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/AVM1Bridge.h"
#include "gc/GC.h"
#include "avm1/AVM1BridgedObject.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacySharedObject.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/net/rtmp/app_peer.h"
#include "vm/ClassClosure.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ArrayObject.h"

namespace {

using avm1::AVM1Bridge;
using avm1::AVM1BridgedObject;
using avm1::ScriptAtom;
using skarvel::Atom;

// NetConnection's operation indexes.
enum { kConnect = 0, kClose = 1, kCall = 2 };

class LegacyBridgeTest : public bridgeTest::BridgeFixture {
protected:
    void SetUp() override {
        coreplayer::installScriptRtmpService();
        coreplayer::installLegacyNetConnections();
        coreplayer::installLegacySharedObjects();
        BridgeFixture::SetUp();
        startCore();
        loadMovie("LegacyBridgeGlue");
        rt = std::make_unique<avm1::ScriptRuntime>(8, 8);
        avm1::installAllNatives(*rt);
    }
    void TearDown() override {
        bridges.clear(); // the bridges hold objects of both worlds: they go first
        if (rt) avm1::shutdownLegacyExtensions(*rt);
        rt.reset();
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
        BridgeFixture::TearDown();
    }
    int startPeer() {
        const std::string portFile = ::testing::TempDir() + "/bridge-peer-port-" + std::to_string(getpid()) + ".txt";
        std::remove(portFile.c_str());
        return rtmptest::startAppPeer(portFile, peer);
    }
    // A static function of the movie's document class.
    Atom glueCall(const char* name, std::vector<Atom> args) {
        Atom out = skarvel::undefinedAtom;
        EXPECT_TRUE(core->guarded([&] {
            Atom cls = core->lookupDefinition(core->internStringUTF8("LegacyBridgeGlue"), true);
            out = core->callPublicMethod(skarvel::AvmCore::atomToScriptObject(cls), name, int32_t(args.size()),
                                         args.data());
        })) << joined();
        return out;
    }
    avm1::NetConnectionBridge& newConnection(bool withClient) {
        Atom glue = glueCall("connection", {withClient ? skarvel::trueAtom : skarvel::falseAtom});
        bridges.push_back(std::make_unique<avm1::NetConnectionBridge>(*rt, *core, skarvel::AvmCore::atomToScriptObject(glue)));
        auto& b = static_cast<avm1::NetConnectionBridge&>(*bridges.back());
        EXPECT_TRUE(b.createAVM1Object("NetConnection", AVM1BridgedObject::kNetConnectionClass, {}));
        return b;
    }
    Atom responder(const char* label, bool withStatus = true) {
        return glueCall("responder", {core->newStringUTF8(label)->toAtom(), withStatus ? skarvel::trueAtom : skarvel::falseAtom});
    }
    Atom str(const std::string& s) { return core->newStringUTF8(s.c_str())->toAtom(); }
    Atom array(std::vector<Atom> items) {
        skarvel::ScriptObject* a = skarvel::newArray(bridges.front()->toplevel(), int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i) a->setUintProperty(uint32_t(i), items[i]);
        return a->toAtom();
    }
    // Runs the legacy side's frames (the network works in real time) until
    // `count` lines were traced or 20 s passed.
    void waitFor(size_t count) {
        for (int i = 0; i < 2000 && lines.size() < count; ++i) {
            ASSERT_TRUE(core->guarded([&] { avm1::frameLegacyExtensions(*rt); })) << joined();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::unique_ptr<avm1::ScriptRuntime> rt;
    std::vector<std::unique_ptr<AVM1BridgedObject>> bridges;
    pid_t peer = 0;
};

TEST_F(LegacyBridgeTest, AConnectionWorksByIndexAndItsAnswersReachScript) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    avm1::NetConnectionBridge& nc = newConnection(true);
    ASSERT_NE(nc.avm1Object(), nullptr);
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
    Atom connectArgs[1] = {str(uri)};
    EXPECT_EQ(nc.invoke(kConnect, connectArgs), skarvel::trueAtom);
    waitFor(1);
    // The answers: responders (result and status functions; one without a
    // status function leaves the error to the connection's "netStatus"), a
    // server status, server calls of the client's handlers (one missing,
    // one throwing), close.
    nc.invokeWithArgsArray(kCall, array({str("add"), responder("add"), skarvel::makeIntAtom(1), skarvel::makeIntAtom(2)}));
    waitFor(2);
    nc.invokeWithArgsArray(kCall, array({str("fail"), responder("fail")}));
    waitFor(3);
    nc.invokeWithArgsArray(kCall, array({str("fail"), responder("resultOnly", false)}));
    waitFor(4);
    nc.invokeWithArgsArray(kCall, array({str("status"), skarvel::nullObjectAtom}));
    waitFor(5);
    nc.invokeWithArgsArray(kCall, array({str("callMe"), skarvel::nullObjectAtom}));
    waitFor(9);
    nc.invoke(kClose, {});
    waitFor(10);
    EXPECT_EQ(joined(),
              "netStatus NetConnection.Connect.Success status (Connection succeeded.)\n"
              "add result 3\n"
              "fail status Peer.Call.Failed error\n"
              "netStatus Peer.Call.Failed error\n"
              "netStatus Peer.Notice status\n"
              "greet hello 42\n"
              "report _result 9 hi\n"
              "report _error 10 NetConnection.Call.Failed error\n"
              "asyncError Error #2095: LegacyBridgeGlue.as$0.BridgedGlue was unable to invoke callback report. / 42 report refused\n"
              "netStatus NetConnection.Connect.Closed status\n");
    // A closed connection makes no call.
    EXPECT_EQ(nc.invokeWithArgsArray(kCall, array({str("add"), responder("late")})), skarvel::falseAtom);
}

TEST_F(LegacyBridgeTest, ARemoteSharedObjectReportsToItsScriptObject) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    avm1::NetConnectionBridge& nc = newConnection(false);
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
    Atom connectArgs[1] = {str(uri)};
    EXPECT_EQ(nc.invoke(kConnect, connectArgs), skarvel::trueAtom);
    waitFor(1);
    // The legacy object of getRemote, kept by a script-VM object with a
    // client; the connection passed in is the bridged connection itself.
    const ScriptAtom ctor = rt->getMember(rt->global, "SharedObject");
    const ScriptAtom getArgs[2] = {rt->string(std::string_view("room")), rt->string(std::string_view(uri))};
    const ScriptAtom legacy = rt->callMethod(ctor, rt->intern("getRemote"), getArgs);
    ASSERT_TRUE(legacy.isObject());
    Atom glue = glueCall("connection", {skarvel::trueAtom});
    bridges.push_back(std::make_unique<avm1::ClientBridge>(*rt, *core, skarvel::AvmCore::atomToScriptObject(glue)));
    AVM1BridgedObject& so = *bridges.back();
    so.attach(legacy.object(), AVM1BridgedObject::kSharedObjectClass);
    enum { kSoConnect = 0, kSoSend = 1 };
    Atom soConnect[1] = {nc.glue()->toAtom()};
    EXPECT_EQ(so.invoke(kSoConnect, soConnect), skarvel::trueAtom);
    waitFor(2);
    Atom echo[3] = {str("echo"), str("x"), skarvel::makeIntAtom(3)};
    so.invoke(kSoSend, echo);
    waitFor(3);
    EXPECT_EQ(joined(),
              "netStatus NetConnection.Connect.Success status (Connection succeeded.)\n"
              "sync clear change:greeting change:count change:locked\n"
              "onEcho x 3\n");
}

TEST_F(LegacyBridgeTest, HandlersOfTheObjectItselfAndTheirFailures) {
    // No client: the connection's own members are the handlers. The
    // bridge's paths alone, without a network.
    avm1::NetConnectionBridge& nc = newConnection(false);
    rt->setMember(nc.avm1Object(), "unused", ScriptAtom::undefined());
    const ScriptAtom args[2] = {rt->string(std::string_view("a")), rt->number(2)};
    ScriptAtom out;
    struct Case {
        const char* handler;
        bool called;
        const char* traced; // the line the call adds, or empty
    };
    const Case cases[] = {
        {"greet", true, "greet a 2"},
        {"missing", false, ""},
        // A property that is no function: TypeError 1006 as an asyncError.
        {"notAFunction", false,
         "asyncError Error #2095: LegacyBridgeGlue.as$0.BridgedGlue was unable to invoke callback notAFunction. / 1006 "},
    };
    for (const Case& c : cases) {
        lines.clear();
        bool called = true;
        ASSERT_TRUE(core->guarded([&] { called = nc.callClientHandler(c.handler, args, nullptr, &out); }));
        EXPECT_EQ(called, c.called) << c.handler;
        const std::string all = joined();
        EXPECT_EQ(all.substr(0, std::string(c.traced).size()), c.traced) << c.handler;
        if (!*c.traced) {
            EXPECT_EQ(all, "") << c.handler;
        }
    }
    // The greet handler's return value came back converted in.
    ASSERT_TRUE(core->guarded([&] { nc.callClientHandler("greet", args, nullptr, &out); }));
    EXPECT_EQ(rt->toUtf8(out), "hi");

    // Statuses made from parts: code, level, the extra members, then
    // description and details; an info that is no object dispatches nothing.
    lines.clear();
    bool dispatched = false;
    const AVM1BridgedObject::ExtraMember extras[] = {{"extra", skarvel::makeIntAtom(7)}, {nullptr, 0}};
    ASSERT_TRUE(core->guarded([&] {
        dispatched = nc.dispatchNetStatus("Test.Code", "status", "said", nullptr, nullptr, extras);
    }));
    EXPECT_TRUE(dispatched);
    const ScriptAtom notAnObject = rt->number(3);
    ASSERT_TRUE(core->guarded([&] {
        dispatched = nc.dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, &notAnObject);
    }));
    EXPECT_FALSE(dispatched);
    EXPECT_EQ(joined(), "netStatus Test.Code status (said) extra=7\n");
}

TEST_F(LegacyBridgeTest, AScriptObjectHeldByItsBridgeAloneOutlivesAReap) {
    // Nothing else holds the script object: a reap that pins nothing from
    // the stack must leave it whole.
    avm1::NetConnectionBridge& base = newConnection(false);
    skarvel::Toplevel* tl = base.toplevel();
    skarvel::ScriptObject* alone = nullptr;
    ASSERT_TRUE(core->guarded([&] { alone = tl->objectClass->newObject(); }));
    bridges.push_back(std::make_unique<avm1::NetConnectionBridge>(*rt, *core, alone));
    AVM1BridgedObject& nc = *bridges.back();
    ASSERT_TRUE(nc.createAVM1Object("NetConnection", AVM1BridgedObject::kNetConnectionClass, {}));
    gc->reapZCT(false);
    ASSERT_FALSE(QzGC::GC::IsFree(nc.glue()));
    EXPECT_EQ(nc.toplevel(), tl);
    Atom none[1] = {skarvel::nullObjectAtom};
    EXPECT_EQ(nc.invoke(kConnect, none), skarvel::trueAtom);
}

TEST_F(LegacyBridgeTest, BridgedObjectsKeepOneIdentityAndMissingObjectsGiveUndefined) {
    avm1::NetConnectionBridge& nc = newConnection(true);
    skarvel::Toplevel* tl = nc.toplevel();
    // The script-VM object converted in is its legacy object, and the
    // legacy object converted out is a new plain object (not a wrapper).
    const ScriptAtom in = AVM1Bridge::atomToScriptAtom(*rt, tl, nc.glue()->toAtom(), false);
    EXPECT_TRUE(in.sameWord(rt->objectValue(nc.avm1Object())));
    Atom out = skarvel::undefinedAtom;
    ASSERT_TRUE(core->guarded([&] { out = nc.convertResult(in); }));
    EXPECT_NE(out, nc.glue()->toAtom());
    EXPECT_NE(skarvel::AvmCore::atomToScriptObject(out), nullptr);
    // Another script object is wrapped, and comes back as itself.
    skarvel::ScriptObject* plain = tl->objectClass->newObject();
    const ScriptAtom wrapped = AVM1Bridge::atomToScriptAtom(*rt, tl, plain->toAtom(), false);
    EXPECT_EQ(AVM1Bridge::wrappedObject(wrapped.object()), plain);

    // setAVM1Member converts and sets.
    ASSERT_TRUE(core->guarded([&] { nc.setAVM1Member("proxyType", str("best")); }));
    EXPECT_EQ(rt->toUtf8(rt->getMember(nc.avm1Object(), "proxyType")), "best");

    // A class that does not construct, and a detached object: invoke gives
    // undefined and does nothing.
    bridges.push_back(std::make_unique<avm1::NetConnectionBridge>(*rt, *core, tl->objectClass->newObject()));
    AVM1BridgedObject& broken = *bridges.back();
    EXPECT_FALSE(broken.createAVM1Object("NoSuchClass", AVM1BridgedObject::kNetConnectionClass, {}));
    EXPECT_EQ(broken.avm1Object(), nullptr);
    Atom uri[1] = {str("rtmp://127.0.0.1/app")};
    EXPECT_EQ(broken.invoke(kConnect, uri), skarvel::undefinedAtom);
    ScriptAtom legacy = rt->objectValue(nc.avm1Object());
    avm1::ScriptRoot hold(*rt, legacy);
    nc.detach();
    EXPECT_EQ(AVM1BridgedObject::of(legacy.object()), nullptr);
    EXPECT_EQ(nc.invoke(kConnect, uri), skarvel::undefinedAtom);
    EXPECT_TRUE(AVM1Bridge::atomToScriptAtom(*rt, tl, nc.glue()->toAtom(), false).isUndefined());

    // A native operation run directly gets the object, selector and
    // arguments in its record.
    const ScriptAtom args[1] = {rt->number(4)};
    const ScriptAtom r = AVM1Bridge::callNativeOperation(
        *rt,
        [](avm1::NativeCall& call) {
            call.result = call.rt.number(call.selector * 10 + call.rt.toNumber(call.arg(0)) +
                                         (call.thisValue.isObject() ? 100 : 0));
        },
        rt->newObject(), 3, args);
    EXPECT_EQ(r.numberValue(), 134);
}

} // namespace
