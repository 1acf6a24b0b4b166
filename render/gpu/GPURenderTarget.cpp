/*
 * Lends offscreen targets and takes them back, so a frame that repeats the last one's shapes
 * builds nothing. all_ owns the targets, while free_ and depthFree_ only point at those not lent
 * out, so a target leaves its free list before all_ drops it. A target goes from take to its
 * holder and returns through give or discard. endFrame advances the frame count by which free
 * targets age.
 */
#include "render/gpu/GPURenderTarget.h"

#include <algorithm>

#include "render/gl/GLApi.h"

namespace coreplayer {

// A free target that covers the request scores the area wasted; one the request covers scores
// twice the area missing. For 100 x 100, a free 200 x 100 gives 60000 - 10000 - 40000 = 10000, and
// a free 50 x 100 gives 30000 - 10000 - 10000 = 10000.
int64_t GPURenderTargetPool::fitScore(int32_t ew, int32_t eh, int32_t w, int32_t h)
{
    return 3 * int64_t(std::max(ew, w)) * std::max(eh, h) - int64_t(w) * h - 2 * int64_t(ew) * eh;
}

// plain_ is initialised before factory_, which may refer to it. A factory passed in is not owned
// and must outlive the pool, as the destructor still calls it.
GPURenderTargetPool::GPURenderTargetPool(const GLApi& gl, GLRenderTargetFactory* factory)
    : plain_(factory ? nullptr : std::make_unique<GLPlainRenderTargets>(gl)), factory_(factory ? *factory : *plain_)
{
}

GPURenderTargetPool::~GPURenderTargetPool()
{
    release();
}

GPURenderTarget* GPURenderTargetPool::take(int32_t width, int32_t height, int32_t samples, bool withDepth)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Requests for 0 and 1 samples become the same kind and share targets.
    samples = samples >= 2 ? samples : 0;
    std::vector<GPURenderTarget*>& list = withDepth ? depthFree_ : free_;
    // The best fit (the first on ties) of those of the samples asked; a
    // target of other samples cannot stand in (its buffers differ).
    size_t best = list.size();
    int64_t bestScore = 0x0fffffff;
    for (size_t i = 0; i < list.size(); ++i) {
        const GPURenderTarget& t = *list[i];
        if (t.samples_ != samples || !t.framebuffer_)
            continue;
        const int64_t score = fitScore(t.width_, t.height_, width, height);
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    GPURenderTarget* target = nullptr;
    if (best < list.size()) {
        target = list[best];
        list[best] = list.back();
        list.pop_back();
        if (target->width_ != width || target->height_ != height) {
            if (!factory_.buildRenderTarget(*target, width, height, samples, withDepth)) {
                // Kept as an empty slot: the next request builds it again.
                list.push_back(target);
                return nullptr;
            }
            ++made_;
        } else {
            ++reused_;
        }
    } else {
        auto made = std::make_unique<GPURenderTarget>();
        if (!factory_.buildRenderTarget(*made, width, height, samples, withDepth))
            return nullptr;
        target = made.get();
        all_.push_back(std::move(made));
        ++made_;
    }
    target->taken_ = true;
    target->lastTaken_ = frame_;
    return target;
}

void GPURenderTargetPool::give(GPURenderTarget* target)
{
    // Without this check a target given twice would be in the list twice and could be lent to two
    // holders.
    if (!target || !target->taken_)
        return;
    target->detach();
    if (!target->withDepth_ && target->framebuffer_) {
        // The buffers it shared belong to another target, which may delete
        // them while this one is free: a framebuffer not bound then would
        // keep their storage alive.
        const GLApi& gl = *target->gl_;
        // This leaves the target's framebuffer bound; whoever draws next has to bind its own.
        gl.BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer_);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    target->taken_ = false;
    target->lastTaken_ = frame_;
    (target->withDepth_ ? depthFree_ : free_).push_back(target);
}

void GPURenderTargetPool::discard(GPURenderTarget* target)
{
    if (!target || !target->taken_)
        return;
    factory_.releaseRenderTarget(*target);
    target->taken_ = false;
    (target->withDepth_ ? depthFree_ : free_).push_back(target);
}

void GPURenderTargetPool::endFrame()
{
    ++frame_;
    for (auto* list : {&free_, &depthFree_})
        for (size_t i = 0; i < list->size();) {
            GPURenderTarget* t = (*list)[i];
            // A target given back in frame 10 goes when frame_ reaches 41 (31 > 30). The last
            // entry moves into its place, so i stays.
            if (frame_ - t->lastTaken_ > kIdleFrames || !t->framebuffer_) {
                factory_.releaseRenderTarget(*t);
                (*list)[i] = list->back();
                list->pop_back();
                all_.erase(std::find_if(all_.begin(), all_.end(), [t](const auto& p) { return p.get() == t; }));
            } else {
                ++i;
            }
        }
}

void GPURenderTargetPool::release()
{
    for (auto& t : all_)
        factory_.releaseRenderTarget(*t);
    all_.clear();
    free_.clear();
    depthFree_.clear();
}

void GPURenderTargetPool::forget()
{
    for (auto& t : all_)
        t->forget();
    all_.clear();
    free_.clear();
    depthFree_.clear();
}

int64_t GPURenderTargetPool::bytes() const
{
    int64_t b = 0;
    for (const auto& t : all_)
        b += t->bytes();
    return b;
}

} // namespace coreplayer
