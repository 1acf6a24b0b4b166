/*
 * Connects a network transfer to the player that asked for it. begin copies the player's request
 * into the provider and starts it; the provider's callbacks then pass opening, length, data and
 * the end on to the player. The done flag ends the stream's life once, whether by completion,
 * failure or close, and the callbacks for completion and failure check it before they report. The
 * service at the end creates such streams and forwards policy questions to the installed network
 * service.
 */
#include "net/PlayerURLStream.h"

#include "api/display/NetService.h"
#include "player/CorePlayer.h"

#include <utility>

namespace coreplayer {

PlayerURLStream::PlayerURLStream(CorePlayer& player, PlayerStreamRequest request)
    : player_(player), request_(std::move(request)) {
    // Read from request_, because the parameter has been moved from by now.
    requestFlags = request_.requestFlags;
    targetRecord = request_.targetRecord;
    scriptRequest = request_.scriptRequest;
}

bool PlayerURLStream::begin() {
    // The fields are copied, not moved, so request_ stays whole and its target factories can be
    // called later.
    URLStreamRequest r;
    r.url = request_.url;
    r.body = request_.body;
    r.bodyGiven = request_.bodyGiven;
    r.headerText = request_.headerText;
    r.userAgent = request_.userAgent;
    r.requesterUrl = request_.requesterUrl;
    r.idleTimeoutMs = request_.idleTimeoutMs;
    r.requesterVersion = request_.swfVersion;
    r.playerVersion = player_.contentSwfVersion();
    provider().prepare(std::move(r));
    if (provider().start())
        return true;
    // Refused before any transfer: the load hears that it failed.
    if (!done && !failureReported)
        player_.onStreamFailed(*this);
    finish();
    return false;
}

StreamTargetMovie* PlayerURLStream::findOrMakeTarget() {
    // The flag, not the pointer, records the attempt, so a factory that returned null is not
    // called a second time.
    if (!targetAsked_) {
        targetAsked_ = true;
        if (request_.makeTarget)
            target_ = request_.makeTarget();
    }
    return target_.get();
}

StreamTargetMovie* PlayerURLStream::makeTargetForValue() {
    // Unlike findOrMakeTarget this asks again after a null result. The object made here is
    // separate from target_.
    if (!valueTarget_ && request_.makeTargetForValue)
        valueTarget_ = request_.makeTargetForValue();
    return valueTarget_.get();
}

// Sets done directly, so a later finish returns at once and sends no completion notice.
void PlayerURLStream::close() {
    provider().close();
    done = true;
}

bool PlayerURLStream::onOpen() {
    if (player_.onStreamOpened(*this))
        return true;
    // The request was dropped (the player marked it done): no transfer.
    provider().close();
    return false;
}

void PlayerURLStream::onResponse(int64_t expectedLength) {
    // The status of the response is known only after this call: the length
    // waits until it is, so that an error page's length is never the
    // content's.
    pendingLength_ = expectedLength;
}

void PlayerURLStream::applyLength() {
    // Taking the value and putting -1 back hands a length to the player at most once, though both
    // onData and onComplete call this. A negative length is not passed on.
    int64_t length = pendingLength_;
    pendingLength_ = -1;
    if (length >= 0 && provider().isSuccessStatus())
        player_.onStreamLength(*this, length);
}

void PlayerURLStream::deliverResponseHeaders() {
    // A new list is filled and then put in place, so an earlier one is not altered under anyone
    // still sharing it.
    auto headers = std::make_shared<StreamResponseHeaders>();
    std::vector<std::string> names;
    provider().responseHeaders().getHeaderNames(names);
    for (const std::string& name : names) {
        std::string value;
        provider().responseHeaders().getValue(name, value);
        headers->emplace_back(name, value);
    }
    responseHeaders = std::move(headers);
}

void PlayerURLStream::onData(const uint8_t* bytes, size_t length) {
    httpStatus = provider().statusCode();
    // The body of an error response is the server's message, not the
    // content asked for: a movie must not try to play it.
    if (!provider().isSuccessStatus())
        return;
    applyLength();
    player_.onStreamData(*this, bytes, length);
}

void PlayerURLStream::onComplete() {
    httpStatus = provider().statusCode();
    if (done)
        return;
    // With an empty body onData may not have run, so the length is applied here too, before the
    // player hears of the close.
    applyLength();
    player_.onStreamClosed(*this);
    finish();
}

void PlayerURLStream::onFail() {
    httpStatus = provider().statusCode();
    if (done)
        return;
    player_.onStreamFailed(*this);
    finish();
}

void PlayerURLStream::finish() {
    if (done)
        return;
    // Set before the notice goes out, so that a call coming back into finish from there does
    // nothing.
    done = true;
    notifyCompletion();
}

std::unique_ptr<PlayerStream> PlayerURLStreamService::start(CorePlayer& player, PlayerStreamRequest request) {
    auto stream = std::make_unique<PlayerURLStream>(player, std::move(request));
    // A stream that could not begin is destroyed on return, so a reference the player received in
    // onStreamFailed must not outlive this call.
    if (!stream->begin())
        return nullptr;
    return stream;
}

int32_t PlayerURLStreamService::policyCheck(const std::string& url, const ContentSecurity& requester,
                                            const std::string& headerText, bool forData) {
    NetService* net = netService();
    return net ? net->policyCheck(url, requester, headerText, forData) : -4;
}

int32_t PlayerURLStreamService::policyAnswer(int32_t id) {
    NetService* net = netService();
    return net ? net->policyAnswer(id) : 4;
}

void PlayerURLStreamService::loadPolicyFile(const std::string& url, const ContentSecurity& requester) {
    if (NetService* net = netService())
        net->loadPolicyFile(url, requester);
}

void installPlayerURLStreams() {
    // Static, so the registered pointer stays valid after this function returns.
    static PlayerURLStreamService service;
    installPlayerStreamService(&service);
}

} // namespace coreplayer
