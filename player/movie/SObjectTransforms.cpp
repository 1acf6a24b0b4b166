// Where a display object is: its transforms to device space and its bounds in
// parent, device and pixel space.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/DrawCommandList.h"
#include "player/movie/DrawTransformState.h"
#include "player/movie/RenderPass.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticTextSnapshot.h"
#include "render/raster/GraphicsCommands.h"

namespace coreplayer {

int32_t SObject::antialiasFactor() const { return displayList ? displayList->getAntialiasFactor() : 2; }

bool SObject::useFloatMatrices() const
{
    return displayList && displayList->host() && displayList->host()->useFloatMatrices();
}

bool SObject::getParentTransform(DrawTransformState& out, bool stageScale) const
{
    out.setIdentity(useFloatMatrices());
    if (!parent)
        return false;
    return parent->appendAncestorTransform(out, stageScale);
}

bool SObject::appendAncestorTransform(DrawTransformState& t, bool stageScale, bool ownSurface) const
{
    // The chain up to the list's root (or the topmost ancestor off the
    // stage), walked from the top down: a tree of any depth costs no stack.
    std::vector<const SObject*> chain;
    const SObject* top = this;
    for (;;) {
        if (top->displayList && top == top->displayList->getRoot())
            break;
        chain.push_back(top);
        if (!top->parent) {
            top = nullptr;
            break;
        }
        top = top->parent;
    }
    bool onStage = false;
    if (top) {
        t.appendMatrix(top->displayList->viewMatrix());
        if (stageScale && top->displayList->stageScaleFactor != 1.0f) {
            MATRIX s;
            MATRIX::setIdentity(s, true);
            MATRIX::setScaleFloat(1.0f / top->displayList->stageScaleFactor, 1.0f / top->displayList->stageScaleFactor,
                                  s);
            t.appendMatrix(s);
        }
        onStage = true;
    }
    // Off the stage the chain still holds up to the topmost ancestor, whose
    // parent space stands in for the stage's (in twips, no view matrix).
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        t.prependMatrix((*it)->matrix);
        concatColorTransform(t.colorTransform, (*it)->aux().colorTransform);
        // A surface's content matrix (a scrollRect's shift) lies between an
        // object and its children.
        if (*it != this || ownSurface)
            applyScrollOffset(**it, t.matrix);
    }
    return onStage;
}

void SObject::getConcatenatedMatrix(MATRIX& out, bool toStage, bool stageScale) const
{
    DrawTransformState t;
    t.setIdentity(useFloatMatrices());
    const MATRIX& M = t.matrix;
    if (!appendAncestorTransform(t, stageScale, false)) {
        // Off the stage: already twips of the topmost ancestor's parent.
        out = M;
        return;
    }
    double f = antialiasFactor();
    out = MATRIX{0, 0, 0, 0, 0, 0, M.mode == 1 ? 1u : 0u};
    MATRIX::setValues(out, MATRIX::getA(M) * 20 / f, MATRIX::getB(M) * 20 / f, MATRIX::getC(M) * 20 / f,
                      MATRIX::getD(M) * 20 / f, static_cast<int32_t>(static_cast<int64_t>(M.tx) * 20 / antialiasFactor()),
                      static_cast<int32_t>(static_cast<int64_t>(M.ty) * 20 / antialiasFactor()));
    // toStage: the pixel-to-device matrix of the object's surface is the
    // identity until surfaces carry their own, so its inverse changes nothing.
    (void)toStage;
}

void SObject::getConcatenatedColorTransform(ColorTransform& out) const
{
    DrawTransformState t;
    t.setIdentity(useFloatMatrices());
    appendAncestorTransform(t, false, false);
    out = t.colorTransform;
}

void SObject::getTreeBounds(const MATRIX& parentMatrix, SRECT& out, bool identity, bool strokeOff,
                            bool parentSpace) const
{
    (void)parentSpace;
    // Each node's own bounds under its matrix down the tree, all joined: a
    // stack of its own, so a tree of any depth costs no native stack.
    struct Step {
        const SObject* node;
        MATRIX M;
    };
    std::vector<Step> todo;
    Step first{this, {}};
    if (identity) {
        MATRIX::setIdentity(first.M, parentMatrix.isFloat());
    } else {
        MATRIX a = matrix, b = parentMatrix;
        MATRIX::concat(a, b, first.M);
    }
    todo.push_back(first);
    SRECT::setEmpty(out);
    bool firstNode = true;
    while (!todo.empty()) {
        Step step = todo.back();
        todo.pop_back();
        const SObject* o = step.node;
        SRECT own;
        SRECT::setEmpty(own);
        if (o->characterKind == kTextLine)
            o->getExtraBounds(own);
        else
            o->getCharacterBounds(!strokeOff, own);
        SRECT mapped;
        MATRIX::transformRect(step.M, own, mapped);
        if (firstNode)
            out = mapped;
        else
            rectUnion(out, out, mapped);
        firstNode = false;
        for (const SObject* c = o->firstChild; c; c = c->nextSibling) {
            Step next{c, {}};
            MATRIX a = c->matrix, b = step.M;
            MATRIX::concat(a, b, next.M);
            todo.push_back(next);
        }
    }
}

void SObject::getParentToRootMatrix(MATRIX& M) const
{
    MATRIX::setIdentity(M, useFloatMatrices());
    for (const SObject* a = parent; a; a = a->parent) {
        if (displayList && a == displayList->getRoot()) {
            MATRIX view = displayList->viewMatrix();
            MATRIX::concat(M, view, M);
            break;
        }
        MATRIX am = a->matrix;
        MATRIX::concat(M, am, M);
    }
}

void SObject::getTransformedBounds(SRECT& out, bool toRoot, bool strokeOff) const
{
    MATRIX M;
    if (toRoot)
        getParentToRootMatrix(M);
    else
        MATRIX::setIdentity(M, useFloatMatrices());
    SRECT::setEmpty(out);
    getTreeBounds(M, out, false, strokeOff, toRoot);
}

void SObject::getPixelBounds(SRECT& out, bool stageScale) const
{
    DrawTransformState t;
    t.setIdentity(useFloatMatrices());
    bool onStage = appendAncestorTransform(t, stageScale, false);
    SRECT R;
    SRECT::setEmpty(R);
    if (GraphicsCommands* g = aux().graphics) {
        updateExactBounds(*g, *this);
        R = g->bounds;
    }
    for (const SObject* c = firstChild; c; c = c->nextSibling) {
        SRECT cb;
        c->getTransformedBounds(cb, false, false);
        if (!SRECT::isEmpty(cb))
            rectUnion(R, R, cb);
    }
    if (SRECT::isEmpty(R))
        R = SRECT{0, 0, 0, 0};
    SRECT D;
    MATRIX::transformRect(t.matrix, R, D);
    if (!onStage) {
        // Twips of the topmost ancestor's parent: whole pixels outward.
        auto floorDiv = [](int64_t v) { return static_cast<int32_t>(v >= 0 ? v / 20 : -((-v + 19) / 20)); };
        out = SRECT{floorDiv(D.xmin), -floorDiv(-static_cast<int64_t>(D.xmax)), floorDiv(D.ymin),
                    -floorDiv(-static_cast<int64_t>(D.ymax))};
        return;
    }
    int32_t f = antialiasFactor();
    int32_t x0 = D.xmin / f, w = (f - 1 + D.xmax - D.xmin) / f;
    int32_t y0 = D.ymin / f, h = (f - 1 + D.ymax - D.ymin) / f;
    out.xmin = x0;
    out.xmax = x0 + w;
    out.ymin = y0;
    out.ymax = y0 + h;
    if (w < 1)
        std::swap(out.xmin, out.xmax);
    if (h < 1)
        std::swap(out.ymin, out.ymax);
}

} // namespace coreplayer

namespace coreplayer {

namespace {

bool hasLinearScale(const MATRIX& m)
{
    if (m.isFloat()) {
        const float eps = 1.0f / 4096;
        return std::fabs(m.fa() - 1) > eps || std::fabs(m.fd() - 1) > eps || std::fabs(m.fb()) > eps ||
               std::fabs(m.fc()) > eps;
    }
    return absU32(m.a - MATRIX::kFixedOne) > 16 || absU32(m.d - MATRIX::kFixedOne) > 16 || absU32(m.b) > 16 ||
           absU32(m.c) > 16;
}

// The first rectangle under the matrix, grown by the transformed half width
// of the widest stroke (the overhang of the first rectangle over the second).
void strokedBounds(const SObject& o, const SRECT& first, const SRECT& second, const MATRIX& m, SRECT& out, int strokeMode)
{
    MATRIX::transformRect(m, first, out);
    if (SRECT::isEmpty(out) || SRECT::isEmpty(second))
        return;
    int32_t over = std::max({second.xmin - first.xmin, first.xmax - second.xmax, second.ymin - first.ymin,
                             first.ymax - second.ymax, 0});
    if ((m.b != 0 || m.c != 0) && (m.a != 0 || m.d != 0))
        over = over * 142 / 100;
    bool gridded = !SRECT::isEmpty(o.aux().scale9Grid) ||
                   ((o.characterKind == SObject::kShape || o.characterKind == SObject::kMorphShape) && o.parent &&
                    !SRECT::isEmpty(o.parent->aux().scale9Grid));
    int mode = gridded ? 2 : (strokeMode & 3);
    int32_t len = 2 * over;
    int32_t unscaled = o.displayList ? over * o.displayList->getAntialiasFactor() / 20 : 0;
    SPOINT v;
    MATRIX::deltaTransformPoint(m, SPOINT{len, len}, v);
    int32_t larger = (std::max(std::abs(v.x), std::abs(v.y)) + 1) / 2;
    int32_t scaled = (MATRIX::transformDistance(m, len) + 1) / 2;
    int32_t r = mode == 2 ? std::max(larger, unscaled) : mode == 3 ? std::max({unscaled, scaled, larger}) : scaled;
    out = SRECT{out.xmin - r, out.xmax + r, out.ymin - r, out.ymax + r};
    if (o.swfVersion >= 9) {
        int32_t f = o.antialiasFactor();
        out.xmax += (f + 1) / 2;
        out.ymax += (f + 1) / 2;
    }
}

} // namespace

void SObject::boundsUnderMatrix(const MATRIX& m, SRECT& out) const
{
    SRECT::setEmpty(out);
    if (characterKind == kNoCharacter)
        return;
    if (thread && swfVersion < 8) {
        SRECT b;
        SRECT::setEmpty(b);
        getCharacterBounds(false, b);
        MATRIX::transformRect(m, b, out);
    } else if (characterKind == kShape || characterKind == kMorphShape) {
        strokedBounds(*this, shapeBounds, edgeBounds, m, out, strokeFlags);
    } else if (std::memcmp(&shapeBounds, &edgeBounds, sizeof(SRECT)) == 0 || !hasLinearScale(m)) {
        MATRIX::transformRect(m, edgeBounds, out);
    } else {
        // A drawing's own strokes: bit 0 scaling, bit 1 not scaling.
        const GraphicsCommands* g = aux().graphics;
        strokedBounds(*this, shapeBounds, edgeBounds, m, out,
                      g ? (g->hasScalingStroke ? 1 : 0) | (g->hasRestrictedScaleStroke ? 2 : 0) : 255);
    }
    if (characterKind == kEditText && !SRECT::isEmpty(out)) {
        int32_t f = antialiasFactor();
        out = SRECT{out.xmin - f, out.xmax + f, out.ymin - f, out.ymax + f};
    }
    // Selected static text reaches as far as its highlight.
    if (characterKind == kStaticText)
        addStaticTextSelectionBounds(*this, m, out);
}

} // namespace coreplayer
