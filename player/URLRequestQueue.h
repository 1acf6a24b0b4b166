#pragma once
// The player's queue of URL requests: loads and navigations asked for by
// content start at the next frame phase, not where they are asked for. The
// queue keeps one request per loader object or target (a newer one takes the
// older one's place), refuses over-long URLs, and runs every request through
// the URL access check before the router sees it.
#include "player/UrlAccess.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;

struct URLRequest {
    // Flag bits (the low byte follows the GetURL2 flag byte).
    enum : int {
        kSendGet = 1, kSendPost = 2, kSendMask = 3,
        kDataLoad = 0x20,       // never a browser navigation
        kLoadTarget = 0x40,     // a window name that is no level is a target path
        kLoadVariables = 0x80,
        kNewLevel = 0x100,
        kContentKinds = 0x7884, // the kinds that load content
    };
    std::string url;
    std::string target; // window, level or clip path; empty: none
    bool hasTarget = false;
    std::string postData;
    std::string headers;
    int flags = 0;
    // The object that receives the loaded data (identity only here); null: none.
    const void* loader = nullptr;
    bool asfunctionAllowed = false;
    bool trusted = false;
    bool userEvent = false;
    UrlRequester requester;
    // Told when the request is refused ("onData" / "onLoadError" of the loader).
    std::function<void(const URLRequest&)> onRefused;
    // Keeps the loader object alive while the request waits; null: nothing held.
    std::shared_ptr<void> loaderHold;
    // The verdict of the policy-file check the loader asked for before the
    // request was queued: 1 granted, 4 refused; 0 none was asked for.
    int32_t permission = 0;
};

class URLRequestQueue {
public:
    explicit URLRequestQueue(CorePlayer* player) : player_(player) {}
    ~URLRequestQueue();

    static constexpr size_t kMaxUrlLength = 8191;

    // False when the request was refused at queueing (it is dropped then).
    bool queue(std::unique_ptr<URLRequest> request);
    // A request waiting for the policy-file answer `check` (the player's
    // policyAnswer id): queued when it grants, dropped otherwise.
    void hold(std::unique_ptr<URLRequest> request, int32_t check);
    size_t held() const { return held_.size(); }
    // Runs every queued request, and those held whose answer came and
    // granted them; discard drops them all (shutdown, failed content).
    void process(bool discard = false);
    size_t size() const { return queue_.size(); }
    const URLRequest* at(size_t i) const { return queue_[i].get(); }

private:
    void refuse(const URLRequest& r);

    CorePlayer* player_;
    std::vector<std::unique_ptr<URLRequest>> queue_;
    struct Held {
        std::unique_ptr<URLRequest> request;
        int32_t check;
    };
    std::vector<Held> held_;
};

} // namespace coreplayer
