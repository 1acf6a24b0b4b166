#include "player/URLRequestQueue.h"

#include "player/CorePlayer.h"
#include "player/UrlDomains.h"

namespace coreplayer {

URLRequestQueue::~URLRequestQueue() = default;

// The value of a header in "Name: value" lines (CRLF or LF separated).
static bool headerValue(const std::string& headers, const char* name, std::string& value) {
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon == std::char_traits<char>::length(name) && startsWithNoCase(line, name)) {
            size_t v = line.find_first_not_of(" \t", colon + 1);
            value = v == std::string::npos ? "" : line.substr(v);
            return true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

bool URLRequestQueue::queue(std::unique_ptr<URLRequest> request) {
    if (!request)
        return false;
    if (request->url.size() > kMaxUrlLength)
        return false;
    if (player_->isLocalFileRequestRefused(request->url, &request->requester))
        return false;
    int version = player_->contentSwfVersion();
    if (request->loader && (version > 7 || request->flags == 2048 || request->flags == 4096 || request->flags == 16384)) {
        for (auto& q : queue_)
            if (q->loader == request->loader) {
                q = std::move(request);
                return true;
            }
    }
    // A target that names no loaded movie (no levels beyond the root yet,
    // a browser window, a host command's argument): a newer request for it
    // takes the older one's place.
    if (request->hasTarget && !player_->findTargetMovie(request->target) &&
        (version > 8 || request->flags == 64)) {
        for (auto& q : queue_)
            if (q->hasTarget && q->target == request->target) {
                q = std::move(request);
                return true;
            }
    }
    queue_.push_back(std::move(request));
    return true;
}

void URLRequestQueue::refuse(const URLRequest& r) {
    if (r.onRefused)
        r.onRefused(r);
}

void URLRequestQueue::hold(std::unique_ptr<URLRequest> request, int32_t check) {
    if (request)
        held_.push_back({std::move(request), check});
}

void URLRequestQueue::process(bool discard) {
    if (!discard && player_->contentInvalid())
        discard = true;
    if (discard) {
        held_.clear();
    } else {
        // Answers that came go out with this pass, in the order asked.
        for (size_t i = 0; i < held_.size();) {
            const int32_t answer = player_->policyAnswer(held_[i].check);
            if (answer == 0) {
                i++;
                continue;
            }
            std::unique_ptr<URLRequest> r = std::move(held_[i].request);
            held_.erase(held_.begin() + std::ptrdiff_t(i));
            if (answer == 1)
                queue(std::move(r));
            else
                player_->reportDebuggerWarning(r->url, r->requester.url.url(), 0);
        }
    }
    std::vector<std::unique_ptr<URLRequest>> list;
    list.swap(queue_);
    for (auto& r : list) {
        if (discard)
            continue;
        if (r->url.empty()) {
            // Unloading a level or a clip fetches nothing: no access check.
            if (r->hasTarget && (r->flags & URLRequest::kLoadTarget))
                player_->routeUrlRequest(*r);
            continue;
        }
        // Host commands go to the host's handler, not out as URLs: whoever
        // queued one checked the sender's right to send it.
        if (startsWithNoCase(r->url, "SVCommand:")) {
            player_->handleHostCommand(r->url, r->target);
            continue;
        }
        // "asfunction:" links call into AVM1 content, which this player does not run.
        if (startsWithNoCase(r->url, "asfunction:"))
            continue;
        int kind = (r->loader || r->hasTarget) ? ((r->flags & URLRequest::kContentKinds) ? 1 : 2)
                                               : ((r->flags & URLRequest::kSendMask) ? 0 : 5);
        if (checkUrlAccess(r->url, &r->requester, *player_, kind, false) != kAccessAllowed) {
            refuse(*r);
            continue;
        }
        // A posted multipart body that is not a plain form needs a trusted request.
        std::string contentType;
        if (!r->postData.empty() && headerValue(r->headers, "Content-Type", contentType) &&
            checkMultipartBody(contentType, r->postData.data(), r->postData.size()) != 0 && !r->trusted) {
            player_->reportDebuggerWarning(r->url, r->requester.url.url(), 0);
            refuse(*r);
            continue;
        }
        player_->routeUrlRequest(*r);
    }
}

} // namespace coreplayer
