#pragma once
// The player's queue of URL requests (loads, navigations, host commands),
// processed once per frame after the frame phases.
#include <cstdint>
#include <deque>
#include <string>

namespace coreplayer {

class CorePlayer;

struct URLRequest {
    std::string url;
    std::string window; // target window name; empty: none
    std::string method = "GET";
    std::string postData;
    int level = -1;       // load target level; -1: none
    bool userInvoked = false;
};

class URLRequestQueue {
public:
    explicit URLRequestQueue(CorePlayer* player) : player_(player) {}
    void add(URLRequest request);
    // Runs every queued request (discard: drops them, at shutdown).
    void process(bool discard = false);
    size_t size() const { return queue_.size(); }

private:
    CorePlayer* player_;
    std::deque<URLRequest> queue_;
};

} // namespace coreplayer
