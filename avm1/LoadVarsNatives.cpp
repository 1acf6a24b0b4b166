// Native class 301: LoadVars and XML loads. load fetches a URL's text into
// the object; send sends the object's text form (POST body with its
// content type and custom headers, or GET query) to a URL, into a browser
// window when one is named; sendAndLoad sends it and loads the answer into
// another object; decode sets the name and value pairs of a text as members.
// Native class 300: the XML tokenizer, token objects into an array.
//
// The object a load fills hears "onData" with the text (undefined when the
// load failed) when it has such a method; without one the text is taken in
// (decoded, or parsed for an XML object), "loaded" is set and "onLoad"
// hears whether it worked.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "avm1/QueryVariables.h"
#include "avm1/RequestHeaders.h"
#include "avm1/XMLNatives.h"
#include "player/CorePlayer.h"
#include "player/PlayerStream.h"
#include "player/SecuritySandbox.h"
#include "player/URLRequestQueue.h"
#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

namespace avm1 {

namespace {

constexpr int kLoadVarsNatives = 301, kXMLTokenizerNatives = 300;
enum LoadVarsMethod : int { Load = 0, Send = 1, SendAndLoad = 2, Decode = 3 };
constexpr uint16_t kHidden = VarFlags::DontEnum | VarFlags::DontDelete;
// The most text one load keeps.
constexpr size_t kMaxDataBytes = size_t(64) << 20;

struct DataLoad {
    std::unique_ptr<ScriptRoot> target;
    std::string bytes;
    bool overflow = false, finished = false;
    // Content of version 8 and later loading from the network hears the
    // HTTP status ("onHTTPStatus") before the load's own events.
    bool offerStatus = false;
    int32_t status = 0;
    coreplayer::PlayerStream* stream = nullptr;
};

void setHidden(ScriptRuntime& rt, ScriptObject* o, const char* name, ScriptAtom v) { rt.setMember(o, name, v, kHidden); }

void finishDataLoad(ScriptRuntime& rt, DataLoad& l, bool success) {
    if (l.finished) return;
    l.finished = true;
    if (l.stream) {
        l.status = int32_t(l.stream->httpStatus);
    } else {
        l.offerStatus = false; // no request went out
    }
    l.stream = nullptr;
    std::unique_ptr<ScriptRoot> target = std::move(l.target);
    if (!target) return;
    ScriptObject* o = target->get().object();
    const bool ok = success && !l.overflow && (l.status == 0 || (l.status >= 200 && l.status < 300));
    if (l.offerStatus && rt.isCallable(rt.getMember(o, "onHTTPStatus"))) {
        const ScriptAtom status = rt.integer(l.status);
        rt.callMethod(target->get(), rt.intern("onHTTPStatus"), std::span(&status, 1));
    }
    setHidden(rt, o, "_bytesLoaded", rt.number(double(l.bytes.size())));
    const ScriptAtom text = ok ? rt.string(std::string_view(l.bytes)) : ScriptAtom::undefined();
    std::string().swap(l.bytes);
    if (rt.isCallable(rt.getMember(o, "onData"))) {
        rt.callMethod(target->get(), rt.intern("onData"), std::span(&text, 1));
        return;
    }
    if (ok) {
        if (o->kind() == ObjectKindXML::Document) {
            rt.callMethod(target->get(), rt.intern("parseXML"), std::span(&text, 1));
        } else {
            QueryParseOptions options;
            options.swfVersion = rt.contentVersion();
            options.useCodePage = rt.useCodepage;
            parseQueryVariables(rt, o, rt.toUtf8(text), options);
        }
        setHidden(rt, o, "loaded", ScriptAtom::boolean(true));
    }
    const ScriptAtom arg = ScriptAtom::boolean(ok);
    rt.callMethod(target->get(), rt.intern("onLoad"), std::span(&arg, 1));
}

class DataLoadTarget final : public coreplayer::StreamTargetMovie {
public:
    DataLoadTarget(ScriptRuntime& rt, std::shared_ptr<DataLoad> load) : rt_(rt), load_(std::move(load)) {}
    // A load the player stopped unfinished tells its object it failed.
    ~DataLoadTarget() override {
        load_->stream = nullptr;
        if (!load_->finished) load_->target.reset();
    }
    void setBytesTotal(int32_t total) override { total_ = total; }
    int32_t bytesTotal() const override { return total_; }
    bool targetIsObject() const override { return load_->target != nullptr; }
    void setTargetMember(const std::string& name, double value) override {
        if (load_->target) setHidden(rt_, load_->target->get().object(), name.c_str(), rt_.number(value));
    }
    void dataReceived(const uint8_t* bytes, size_t length, bool) override {
        DataLoad& l = *load_;
        if (l.finished || l.overflow) return;
        if (length > kMaxDataBytes - l.bytes.size()) {
            l.overflow = true;
            std::string().swap(l.bytes);
            return;
        }
        l.bytes.append(reinterpret_cast<const char*>(bytes), length);
        received_ += int64_t(length);
        if (l.target) setHidden(rt_, l.target->get().object(), "_bytesLoaded", rt_.number(double(l.bytes.size())));
    }
    void streamEnded() override {}
    void loadFinished(bool success, int) override { finishDataLoad(rt_, *load_, success); }
    void markOpen() override { open_ = true; }
    bool isOpen() const override { return open_; }
    int64_t receivedBytes() const override { return received_; }

private:
    ScriptRuntime& rt_;
    std::shared_ptr<DataLoad> load_;
    int32_t total_ = 0;
    int64_t received_ = 0;
    bool open_ = false;
};

// The receiver's text form: for LoadVars its enumerable members as escaped
// name=value pairs joined by "&"; for anything else (XML) its text.
std::string dataText(ScriptRuntime& rt, ScriptAtom receiver) {
    ScriptObject* o = receiver.object();
    if (!o || o->kind() != ObjectKindXML::LoadVars) return rt.toUtf8(receiver);
    const ScriptAtom escape = rt.getMember(rt.global, "escape");
    auto escaped = [&](ScriptAtom v) {
        const ScriptAtom text = rt.string(rt.toString16(v));
        return rt.toUtf8(rt.call(escape, ScriptAtom::undefined(), std::span(&text, 1)));
    };
    std::string out;
    o->forEachMember(
        [&](ScriptVariable& v) {
            if (!v.name || rt.isCallable(v.value)) return;
            if (!out.empty()) out += '&';
            out += escaped(rt.string(std::u16string_view(v.name->text))) + "=" + escaped(v.value);
        },
        true);
    return out;
}

void dispatchLoadVars(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    coreplayer::CorePlayer* player = side ? side->corePlayer() : nullptr;
    if (c.selector == Decode) {
        if (!c.argc() || !self) return;
        QueryParseOptions options;
        options.swfVersion = rt.contentVersion();
        options.useCodePage = rt.useCodepage;
        parseQueryVariables(rt, self, rt.toUtf8(c.arg(0)), options);
        return;
    }
    if (c.selector < Load || c.selector > SendAndLoad) return;
    c.result = ScriptAtom::boolean(false);
    if (!c.argc() || (c.selector == SendAndLoad && (c.argc() < 2 || !c.arg(1).isObject()))) return;
    std::string url = rt.toUtf8(c.arg(0));
    if (!player || coreplayer::startsWithNoCase(url, "asfunction:")) return;
    bool get = false;
    if (c.selector != Load && c.argc() >= 3) {
        std::string m = rt.toUtf8(c.arg(2));
        for (char& ch : m) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        get = m == "GET";
    }
    std::string body, headers;
    bool bodyGiven = false;
    if (c.selector != Load) {
        const std::string text = dataText(rt, c.thisValue);
        if (get) {
            url += "?" + text;
        } else {
            if (!self) return;
            const ScriptAtom type = rt.getMember(self, "contentType");
            std::optional<std::string_view> contentType;
            std::string typeText;
            if (type.isText()) contentType = typeText = rt.toUtf8(type);
            const ScriptAtom custom = rt.getMember(self, "_customHeaders");
            std::optional<std::string> block = buildRequestHeaders(rt, contentType, custom.object());
            headers = block.value_or(std::string(kDefaultContentType));
            body = text;
            bodyGiven = true;
        }
    }
    // The movie whose code asks sends and loads as itself: its own domain's
    // data needs no policy file, another's (the root's too) does.
    const coreplayer::ContentSecurity who = side->actingIdentity();
    const coreplayer::UrlRequester requester = coreplayer::urlRequesterFor(who);
    if (c.selector == Send) {
        // To a browser window (or none): the player's request queue navigates.
        auto request = std::make_unique<coreplayer::URLRequest>();
        request->url = url;
        request->flags = get ? coreplayer::URLRequest::kSendGet : coreplayer::URLRequest::kSendPost;
        if (c.argc() >= 2 && !c.arg(1).isUndefinedOrNull()) {
            request->target = rt.toUtf8(c.arg(1));
            request->hasTarget = true;
        } else {
            request->flags |= coreplayer::URLRequest::kLoadTarget;
        }
        request->postData = body;
        request->headers = headers;
        request->requester = requester;
        player->queueUrlRequest(std::move(request));
        c.result = ScriptAtom::boolean(true);
        return;
    }
    ScriptObject* target = c.selector == Load ? self : c.arg(1).object();
    if (!target) return;
    setHidden(rt, target, "loaded", ScriptAtom::boolean(false));
    setHidden(rt, target, "_bytesLoaded", rt.integer(0));
    setHidden(rt, target, "_bytesTotal", ScriptAtom::undefined());
    if (coreplayer::checkUrlAccess(url, &requester, *player, 1, false) != coreplayer::kAccessAllowed) return;
    auto load = std::make_shared<DataLoad>();
    load->target = std::make_unique<ScriptRoot>(rt, rt.objectValue(target));
    load->offerStatus = rt.contentVersion() >= 8 &&
                        player->resolveUrl(url, &requester).kind() != coreplayer::UrlResolution::kFile;
    coreplayer::PlayerStreamRequest stream;
    stream.body = body;
    stream.bodyGiven = bodyGiven;
    stream.headerText = headers;
    stream.requestFlags = coreplayer::PlayerStream::kLoadVariables;
    ScriptRuntime* runtime = &rt;
    stream.makeTarget = [runtime, load] { return std::make_unique<DataLoadTarget>(*runtime, load); };
    auto start = [runtime, player, load, url, requester](coreplayer::PlayerStreamRequest request) {
        coreplayer::PlayerStream* started = player->loadUrl(url, std::move(request), &requester);
        if (load->finished) return;
        if (started) load->stream = started;
        else finishDataLoad(*runtime, *load, false);
    };
    // Data of another domain, and headers of the content's own, need the
    // target's permission (its policy files); a refusal tells the target
    // "onData" with undefined.
    if (side->clipLoads()) {
        auto waiting = std::make_shared<coreplayer::PlayerStreamRequest>(std::move(stream));
        side->clipLoads()->afterPolicyCheck(url, who, [runtime, load, waiting, start](int32_t verdict) {
            if (verdict == 1) {
                start(std::move(*waiting));
                return;
            }
            std::unique_ptr<ScriptRoot> to = std::move(load->target);
            load->finished = true;
            const ScriptAtom none = ScriptAtom::undefined();
            if (to) runtime->callMethod(to->get(), runtime->intern("onData"), std::span(&none, 1));
        });
    } else {
        start(std::move(stream));
    }
    c.result = ScriptAtom::boolean(true);
}

// Native class 300 (text, array, ignoreWhite): the tokens of the text, one
// object each; answers 0 at the end of the text, else the error code.
void dispatchXMLTokenizer(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.argc() != 3 || !c.arg(1).isObject()) return;
    ScriptObject* out = c.arg(1).object();
    const std::u16string text = rt.toString16(c.arg(0));
    const std::u16string_view source = text;
    XMLTokenizer tokenizer(source, rt.contentVersion(), rt.useCodepage, rt.toBoolean(c.arg(2)));
    XMLToken token;
    for (uint32_t i = 0;; ++i) {
        const int status = tokenizer.nextToken(token);
        if (status != 0) {
            c.result = rt.integer(status == -1 ? 0 : status);
            return;
        }
        ScriptObject* t = rt.newObject();
        rt.setMember(out, std::to_string(i), rt.objectValue(t));
        rt.setMember(t, "type", rt.integer(token.kind));
        rt.setMember(t, "value", rt.string(source.substr(std::min(token.start, source.size()), token.length)));
        rt.setMember(t, "empty", ScriptAtom::boolean(token.emptyElement));
        ScriptObject* attrs = rt.newObject();
        for (const auto& [name, value] : token.attributes)
            attrs->setMember(rt.intern(std::u16string_view(name)), rt.string(std::u16string_view(value)));
        rt.setMember(t, "attrs", rt.objectValue(attrs));
    }
}

} // namespace

void installLoadVarsNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kLoadVarsNatives, dispatchLoadVars);
    rt.registerNativeClass(kXMLTokenizerNatives, dispatchXMLTokenizer);
    auto protoOf = [&](const char* cls) {
        ScriptAtom ctor = rt.getMember(rt.global, cls);
        return ctor.isObject() ? rt.getMember(ctor.object(), rt.nPrototype).object() : nullptr;
    };
    const NativeMethod loadVars[] = {{"load", Load}, {"send", Send}, {"sendAndLoad", SendAndLoad}, {"decode", Decode}};
    if (ScriptObject* proto = protoOf("LoadVars"))
        for (const NativeMethod& m : loadVars)
            rt.setMember(proto, m.name, rt.objectValue(rt.newNativeFunction(kLoadVarsNatives, m.selector)), VarFlags::DontEnum);
    if (ScriptObject* proto = protoOf("XML"))
        for (size_t i = 0; i < 3; ++i)
            rt.setMember(proto, loadVars[i].name, rt.objectValue(rt.newNativeFunction(kLoadVarsNatives, loadVars[i].selector)),
                         VarFlags::DontEnum);
}

} // namespace avm1
