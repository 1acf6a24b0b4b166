// Where a display object is: its transforms to device space and its bounds in
// parent, device and pixel space.
#include <algorithm>

#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/DrawTransformState.h"
#include "player/movie/SObject.h"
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

bool SObject::appendAncestorTransform(DrawTransformState& t, bool stageScale) const
{
    if (displayList && this == displayList->getRoot()) {
        t.appendMatrix(displayList->viewMatrix());
        if (stageScale && displayList->stageScaleFactor != 1.0f) {
            MATRIX s;
            MATRIX::setIdentity(s, true);
            MATRIX::setScaleFloat(1.0f / displayList->stageScaleFactor, 1.0f / displayList->stageScaleFactor, s);
            t.appendMatrix(s);
        }
        return true;
    }
    if (!parent || !parent->appendAncestorTransform(t, stageScale))
        return false;
    t.prependMatrix(matrix);
    concatColorTransform(t.colorTransform, aux().colorTransform);
    // Cache surfaces insert their content matrix here once they are built.
    return true;
}

void SObject::getConcatenatedMatrix(MATRIX& out, bool toStage, bool stageScale) const
{
    DrawTransformState t;
    getParentTransform(t, stageScale);
    t.prependMatrix(matrix);
    const MATRIX& M = t.matrix;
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
    getParentTransform(t, false);
    concatColorTransform(t.colorTransform, aux().colorTransform);
    out = t.colorTransform;
}

void SObject::getTreeBounds(const MATRIX& parentMatrix, SRECT& out, bool identity, bool strokeOff,
                            bool parentSpace) const
{
    MATRIX M;
    if (identity) {
        MATRIX::setIdentity(M, parentMatrix.isFloat());
    } else {
        MATRIX first = matrix, second = parentMatrix;
        MATRIX::concat(first, second, M);
    }
    SRECT own;
    SRECT::setEmpty(own);
    if (characterKind == kTextLine)
        getExtraBounds(own);
    else
        getCharacterBounds(!strokeOff, own);
    MATRIX::transformRect(M, own, out);
    for (const SObject* c = firstChild; c; c = c->nextSibling) {
        SRECT cb;
        c->getTreeBounds(M, cb, false, strokeOff, parentSpace);
        rectUnion(out, out, cb);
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
    getParentTransform(t, stageScale);
    t.prependMatrix(matrix);
    SRECT R;
    SRECT::setEmpty(R);
    if (const GraphicsCommands* g = aux().graphics)
        R = g->bounds;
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
