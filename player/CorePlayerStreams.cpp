// What the player does with the reports of a load's URL stream: data and
// completion go to the movie the load targets, the announced length becomes
// its bytes-total (and "_bytesTotal" of an object target), and remoting
// responses go to the connection that made the call.
#include "player/CorePlayer.h"

#include "player/movie/ScriptPlayer.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace coreplayer {

int CorePlayer::onStreamOpened(PlayerStream& stream) {
    stream.findOrMakeTarget();
    if (StreamTargetMovie* target = stream.target()) {
        if (target->isClassicMovie() && !target->displayTarget() && stream.scriptRequest &&
            stream.scriptRequest->displayTarget)
            target->setDisplayTarget(stream.scriptRequest->displayTarget);
        target->markOpen();
        return 1;
    }
    if (stream.requestFlags & PlayerStream::kLoadVariables) {
        // The variables target hears that its load failed.
        if (StreamTargetMovie* made = newTargetMovie(stream))
            made->loadFinished(false, contentSwfVersion());
    }
    stream.done = true;
    stream.notifyCompletion();
    return 0;
}

RemotingConnection* CorePlayer::remotingConnectionFor(const PlayerStream& stream) const {
    if (!stream.targetRecord)
        return nullptr;
    for (RemotingConnection* c : netConnections_)
        if (c->nativeRecord() == stream.targetRecord)
            return c;
    return nullptr;
}

void CorePlayer::onStreamData(PlayerStream& stream, const uint8_t* bytes, size_t length) {
    if (shouldAbort() || aborted_)
        return;
    TelemetrySpan span(config_.telemetry, ".network.loader.receive");
    stream.findOrMakeTarget();
    if (stream.requestFlags & PlayerStream::kRemoting) {
        // Only the connection that made the call takes the response; a call
        // whose connection is gone drops it.
        if (RemotingConnection* c = remotingConnectionFor(stream))
            c->appendResponse(bytes, length);
        return;
    }
    deliverStreamData(stream, bytes, length);
}

void CorePlayer::deliverStreamData(PlayerStream& stream, const uint8_t* bytes, size_t length) {
    if (StreamTargetMovie* target = stream.target())
        target->dataReceived(bytes, length, true);
}

void CorePlayer::onStreamLength(PlayerStream& stream, int64_t totalBytes) {
    StreamTargetMovie* target = stream.target();
    if (!target)
        return;
    target->setBytesTotal(int32_t(std::clamp<int64_t>(totalBytes, INT32_MIN, INT32_MAX)));
    if (target->targetIsObject())
        target->setTargetMember("_bytesTotal", double(totalBytes < 0 ? 0 : totalBytes));
    target->requestFlags = stream.requestFlags;
    if ((stream.requestFlags & PlayerStream::kKeepScriptRequest) && stream.scriptRequest)
        target->scriptRequest = stream.scriptRequest;
    if (stream.responseHeaders && !target->responseHeaders)
        target->responseHeaders = stream.responseHeaders;
}

void CorePlayer::onStreamClosed(PlayerStream& stream) {
    TelemetrySpan span(config_.telemetry, ".network.loader.close");
    StreamTargetMovie* target = stream.target();
    if (target && target->bytesTotal() <= 0) {
        // No length was announced: the movie's total is what it received.
        // (Every content version counts its received bytes here; reporting
        // a total of 0 beside a non-zero loaded count would be wrong.)
        int64_t pending = target->pendingSniffLength();
        onStreamLength(stream, pending >= 0 ? pending : target->receivedBytes());
    }
    if (stream.requestFlags & PlayerStream::kRemoting) {
        if (RemotingConnection* c = remotingConnectionFor(stream))
            c->processResponse();
    }
    onStreamFinished(stream);
}

void CorePlayer::onStreamFinished(PlayerStream& stream) {
    StreamTargetMovie* target = stream.target();
    if (!(stream.requestFlags & PlayerStream::kRemoting) && target)
        target->streamEnded();
    stream.failureReported = true;
    if (target)
        target->loadFinished(true, contentSwfVersion());
}

void CorePlayer::onStreamFailed(PlayerStream& stream) {
    if (stream.failureReported)
        return;
    if (stream.requestFlags & PlayerStream::kRemoting) {
        if (RemotingConnection* c = remotingConnectionFor(stream)) {
            std::string description = "HTTP: ";
            description += stream.httpStatus ? "Status " + std::to_string(stream.httpStatus) : std::string("Failed");
            std::string detail;
            if (!c->uri(detail))
                detail.clear();
            c->dispatchStatus("error", "NetConnection.Call.Failed", description, detail);
        }
    }
    stream.failureReported = true;
    if (contentInvalid_ && quitSent_)
        return;
    StreamTargetMovie* target = stream.target();
    if (!target && !shutDown_ && !contentInvalid_) {
        stream.findOrMakeTarget();
        target = stream.target();
    }
    if (target)
        target->loadFinished(false, contentSwfVersion());
}

// ---- Starting and pumping player loads ----------------------------------------------------------

namespace {
PlayerStreamService* gStreamService = nullptr;
}

void installPlayerStreamService(PlayerStreamService* service) { gStreamService = service; }

PlayerStreamService* playerStreamService() { return gStreamService; }

const char* CorePlayer::defaultUserAgent() {
    return "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) VexliQEL/3.4";
}

PlayerStream* CorePlayer::loadUrl(const std::string& url, PlayerStreamRequest request, const UrlRequester* requester) {
    if (url.size() > kMaxLoadUrl)
        return nullptr;
    UrlResolution resolved = resolveUrl(url, requester);
    if (!resolved.valid())
        return nullptr;
    request.url = resolved.url();
    if (requester) {
        if (request.requesterUrl.empty())
            request.requesterUrl = requester->url.url();
        if (requester->swfVersion >= 1)
            request.swfVersion = requester->swfVersion;
    } else {
        request.swfVersion = contentSwfVersion();
    }
    return startUrlStream(std::move(request));
}

PlayerStream* CorePlayer::startUrlStream(PlayerStreamRequest request) {
    const std::string urlText = request.url; // the span's value outlives the request
    TelemetrySpanText span(config_.telemetry, ".network.loadfile", urlText.c_str());
    if (shutDown_ || aborted_)
        return nullptr;
    PlayerStreamService* service = streamService_ ? streamService_ : gStreamService;
    if (!service)
        return nullptr;
    if (!localFileReading_ && request.url.compare(0, 5, "file:") == 0)
        return nullptr;
    if (request.swfVersion < 1)
        request.swfVersion = contentSwfVersion();
    if (request.userAgent.empty())
        request.userAgent = defaultUserAgent();
    std::unique_ptr<PlayerStream> stream = service->start(*this, std::move(request));
    if (!stream) {
        // The service has told the load's target; the debugger hears it too.
        if (PlayerDebuggerAgent* agent = debuggerAgent())
            agent->sendNotification(PlayerDebuggerAgent::kLoadNotStarted, urlText);
        return nullptr;
    }
    PlayerStream* started = stream.get();
    streams_.push_back(std::move(stream));
    return started;
}

size_t CorePlayer::pumpStreams() {
    if (pumpingStreams_ || streams_.empty())
        return 0;
    // The reports reach the movies on the player thread, where their
    // script runs (the worker, when the player has one).
    return onPlayerThread([this] {
        pumpingStreams_ = true;
        size_t handled = 0;
        // By index: a report may start another load, which joins the end.
        for (size_t i = 0; i < streams_.size(); i++)
            if (!streams_[i]->done)
                handled += streams_[i]->service();
        streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [](const auto& s) { return s->done; }),
                       streams_.end());
        pumpingStreams_ = false;
        return handled;
    });
}

void CorePlayer::closeStreams() {
    // A stream's reports reach the player: none may come once it goes.
    std::vector<std::unique_ptr<PlayerStream>> streams = std::move(streams_);
    streams_.clear();
    for (auto& s : streams)
        s->close();
}

void CorePlayer::addNetConnection(RemotingConnection* connection) {
    if (connection && std::find(netConnections_.begin(), netConnections_.end(), connection) == netConnections_.end())
        netConnections_.push_back(connection);
}

void CorePlayer::removeNetConnection(RemotingConnection* connection) {
    netConnections_.erase(std::remove(netConnections_.begin(), netConnections_.end(), connection),
                          netConnections_.end());
}

// ---- A stream target over a movie of the movie library ------------------------------------------

void ScriptPlayerStreamTarget::setBytesTotal(int32_t total) { movie_->setBytesTotal(total); }

int32_t ScriptPlayerStreamTarget::bytesTotal() const { return movie_->bytesTotal(); }

void ScriptPlayerStreamTarget::dataReceived(const uint8_t* bytes, size_t length, bool) {
    // The movie takes blocks of at most 2 GiB at a time.
    while (length > 0) {
        int32_t n = int32_t(std::min<size_t>(length, INT32_MAX));
        movie_->dataReceived(bytes, n);
        bytes += n;
        length -= size_t(n);
    }
}

void ScriptPlayerStreamTarget::streamEnded() { movie_->streamEnded(); }

void ScriptPlayerStreamTarget::loadFinished(bool success, int) { movie_->loadCompleted(success); }

int64_t ScriptPlayerStreamTarget::receivedBytes() const { return movie_->bytesReceived(); }

} // namespace coreplayer
