#include "api/media/StageWebViewNatives.h"

#include <deque>

namespace coreplayer {
namespace {
std::deque<int32_t> gFollow;
}
void queueWebViewFollow(int32_t link) { gFollow.push_back(link); }
} // namespace coreplayer

int32_t webview_takeFollow(skarvel::MethodEnv*) {
    if (coreplayer::gFollow.empty()) return 0;
    int32_t link = coreplayer::gFollow.front();
    coreplayer::gFollow.pop_front();
    return link;
}
