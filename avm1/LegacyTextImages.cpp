// The images "img" tags embed in legacy text fields, once an action phase:
// each image gets its display object as a child of the field (a library
// symbol by linkage name, or an image holder clip a file loads into), is
// moved where the text flow puts it and masked to the field by a
// "clipper-o-Depth" clip; a file that arrived gives the text its size, and
// the field then tells its listeners "onChanged".
// Images that left the text take their objects with them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/ClipCreation.h"
#include "avm1/ClipLoads.h"
#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/URLRequestQueue.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"
#include "player/movie/SObjectGraphics.h"
#include "render/raster/GraphicsCommands.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

constexpr int32_t kMaskDepthOffset = 10000;
constexpr int kPropX = 0, kPropY = 1, kPropWidth = 8, kPropHeight = 9;

SObject* childAtDepth(SObject* parent, int32_t depth) {
    for (SObject* c = parent->firstChild; c; c = c->nextSibling)
        if (c->depth == depth) return c;
    return nullptr;
}

// The first depth from 1 up that no child of the field holds.
int32_t freeChildDepth(SObject* field) {
    int32_t depth = 1;
    while (childAtDepth(field, depth) && depth < kMaskDepthOffset) ++depth;
    return depth;
}

// A filled rectangle from (0, 0) in twips as the node's whole drawing.
void drawRectangle(SObject& node, int32_t w, int32_t h, uint32_t rgb, bool filled) {
    coreplayer::GraphicsCommands* g = node.getGraphics();
    if (!g) return;
    coreplayer::SObjectGraphicsOwner owner(&node);
    g->clear(&owner);
    if (filled) g->beginFill(&owner, rgb, 100.0f, false);
    g->moveTo(&owner, 0, 0);
    g->lineTo(&owner, w, 0);
    g->lineTo(&owner, w, h);
    g->lineTo(&owner, 0, h);
    g->lineTo(&owner, 0, 0);
    if (filled) g->endFill(&owner);
}

} // namespace

void PlayerScriptSide::maskTextImage(SObject* field, TextImageState& st) {
    coreplayer::EditTextField* f = coreplayer::editTextField(*field);
    if (!f || !st.object) return;
    const coreplayer::SRECT& b = f->edit.bounds();
    const int32_t w = b.xmax - b.xmin, h = b.ymax - b.ymin - 60;
    const int32_t depth = st.depth + kMaskDepthOffset;
    SObject* mask = createEmptyClip(*this, field, "clipper-o-Depth" + std::to_string(st.depth), depth);
    st.mask = mask;
    if (!mask) return;
    drawRectangle(*mask, std::max(w, 0), std::max(h, 0), 0xFFFFFFu, true);
    st.object->setMask(mask);
    st.object->markChanged(SObject::kChangeGeneral);
    mask->markChanged(SObject::kChangeGeneral);
}

void PlayerScriptSide::loadTextImage(SObject* holder, const coreplayer::ImageTag& image) {
    coreplayer::CorePlayer* player = player_;
    if (!player || image.source.empty()) return;
    auto request = std::make_unique<coreplayer::URLRequest>();
    request->url = image.source;
    request->target = utf8(targetPath(holder, '/'));
    request->hasTarget = true;
    request->flags = coreplayer::URLRequest::kLoadTarget;
    // The image loads as the movie the field belongs to.
    const coreplayer::ContentSecurity who = identityOf(holder);
    request->requester = coreplayer::urlRequesterFor(who);
    if (image.checkPolicyFile && loads_) {
        std::shared_ptr<coreplayer::URLRequest> waiting(std::move(request));
        loads_->afterPolicyCheck(image.source, who, [player, waiting](int32_t verdict) {
            auto queued = std::make_unique<coreplayer::URLRequest>(std::move(*waiting));
            queued->permission = verdict;
            player->queueUrlRequest(std::move(queued));
        });
        return;
    }
    player->queueUrlRequest(std::move(request));
}

void PlayerScriptSide::syncTextImages() {
    SObject* level0 = levelRoot(0);
    if (!level0) {
        textImages_.clear();
        return;
    }
    std::unordered_map<SObject*, std::map<uint32_t, TextImageState>> seen;
    // Fields whose text was flowed again around an arrived file; told once
    // the images are all in place, so that a handler that changes the text
    // or removes a field meets a finished pass.
    std::vector<std::unique_ptr<ScriptRoot>> changed;
    // Last to first: a field that removes its images' objects removes only
    // fields already done.
    const std::vector<SObject*> fields = textFields();
    for (auto at = fields.rbegin(); at != fields.rend(); ++at) {
        SObject* field = *at;
        coreplayer::EditTextField* f = coreplayer::editTextField(*field);
        auto known = textImages_.find(field);
        if (!f || (f->edit.images().empty() && known == textImages_.end())) continue;
        std::map<uint32_t, TextImageState> old;
        if (known != textImages_.end()) old = std::move(known->second);
        std::map<uint32_t, TextImageState>& now = seen[field];
        coreplayer::RichEdit& edit = f->edit;
        // Copied: a size that arrives flows the text again.
        const std::vector<coreplayer::ImageTag> images = edit.images();
        for (const coreplayer::ImageTag& image : images) {
            auto was = old.find(image.serial);
            TextImageState st = was != old.end() ? was->second : TextImageState{};
            if (was != old.end()) old.erase(was);
            if (!st.made) {
                st.made = true;
                st.depth = freeChildDepth(field);
                const std::string name = image.hasId ? image.id : std::string();
                st.object = image.isFile ? createEmptyClip(*this, field, name, st.depth)
                                         : attachSymbol(*this, field, image.source, name, st.depth);
                if (st.object && image.isFile) {
                    // A file waits for its content unless its size is given.
                    st.waiting = true;
                    loadTextImage(st.object, image);
                    if (image.sizeGiven) maskTextImage(field, st);
                } else if (st.object) {
                    if (image.sizeGiven) {
                        setPropertyNumber(st.object, kPropWidth, image.width);
                        setPropertyNumber(st.object, kPropHeight, image.height);
                    }
                    edit.onImageLoaded(image.serial, int32_t(getPropertyNumber(st.object, kPropWidth)),
                                       int32_t(getPropertyNumber(st.object, kPropHeight)));
                    maskTextImage(field, st);
                }
            } else if (st.waiting) {
                // The load put the loaded movie where the holder stood.
                SObject* arrived = childAtDepth(field, st.depth);
                if (arrived && arrived->characterKind == SObject::kLoadedMovie) {
                    st.waiting = false;
                    st.object = arrived;
                    const double w = getPropertyNumber(arrived, kPropWidth), h = getPropertyNumber(arrived, kPropHeight);
                    const int32_t shownW = image.sizeGiven ? image.width : int32_t(w);
                    const int32_t shownH = image.sizeGiven ? image.height : int32_t(h);
                    drawRectangle(*arrived, shownW * 20, shownH * 20, 0, false);
                    if (image.sizeGiven && w > 0 && h > 0) {
                        setPropertyNumber(arrived, 2, image.width / w * 100);
                        setPropertyNumber(arrived, 3, image.height / h * 100);
                    }
                    edit.onImageLoaded(image.serial, int32_t(w), int32_t(h));
                    // (A field script never reached has nobody to tell.)
                    if (auto bound = bound_.find(field); !image.sizeGiven && bound != bound_.end())
                        changed.push_back(std::make_unique<ScriptRoot>(rt_, bound->second->get()));
                    if (SObject* m = childAtDepth(field, st.depth + kMaskDepthOffset)) removeScriptChild(*this, m);
                    maskTextImage(field, st);
                    field->markChanged(SObject::kChangeGeneral);
                }
            }
            if (st.object && childAtDepth(field, st.depth) != st.object) st.object = nullptr;
            double x = 0, y = 0;
            if (st.object && edit.imagePosition(image, x, y)) {
                setPropertyNumber(st.object, kPropX, x);
                setPropertyNumber(st.object, kPropY, y);
            }
            now[image.serial] = st;
        }
        // Images that left the text.
        for (auto& [serial, st] : old) {
            if (SObject* o = childAtDepth(field, st.depth)) removeScriptChild(*this, o);
            if (SObject* m = childAtDepth(field, st.depth + kMaskDepthOffset)) removeScriptChild(*this, m);
        }
        if (now.empty()) seen.erase(field);
    }
    textImages_ = std::move(seen);
    for (const auto& field : changed) {
        const ScriptAtom args[1] = {field->get()};
        broadcastMessage(rt_, field->get().object(), rt_.intern("onChanged"), args);
    }
}

} // namespace avm1
