#include "player/URLRequestQueue.h"

#include "player/CorePlayer.h"

namespace coreplayer {

void URLRequestQueue::add(URLRequest request) { queue_.push_back(std::move(request)); }

void URLRequestQueue::process(bool discard) {
    while (!queue_.empty()) {
        URLRequest r = std::move(queue_.front());
        queue_.pop_front();
        if (!discard)
            player_->navigateToUrl(r.url, r.window);
    }
}

} // namespace coreplayer
