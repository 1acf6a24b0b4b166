#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/movie/DrawTransformState.h"
#include "player/movie/RenderHash.h"
#include "player/movie/RenderNode.h"
#include "player/movie/SObject.h"

using namespace coreplayer;

namespace {

// A chain of `depth` nodes, each the only child of the one before; the
// nodes are unlinked again before they go, so no destructor walks the chain.
struct Chain {
    std::vector<std::unique_ptr<SObject>> nodes;
    explicit Chain(int depth)
    {
        for (int i = 0; i < depth; ++i) {
            nodes.push_back(std::make_unique<SObject>());
            if (i > 0) {
                nodes[i]->parent = nodes[i - 1].get();
                nodes[i - 1]->firstChild = nodes[i].get();
            }
        }
    }
    ~Chain()
    {
        for (auto& n : nodes) {
            n->firstChild = nullptr;
            n->parent = nullptr;
        }
    }
    uint64_t signature() const
    {
        DrawTransformState t;
        t.setIdentity(false);
        return renderSubtreeSignature(*nodes[0], t);
    }
};

// The signature of a cached subtree folds no deeper than the render walks
// draw: a chain far deeper than the stack allows (a cached top of a tree
// that deep crashed the first drawn frame) is folded to the same signature
// as one just past the limit, and a change within the limit still shows.
TEST(RenderHash, SubtreeSignatureStopsWhereDrawingStops)
{
    Chain deep(200000);
    Chain justPast(kMaxRenderNesting + 5);
    EXPECT_EQ(deep.signature(), justPast.signature());

    const uint64_t before = justPast.signature();
    MATRIX moved;
    MATRIX::setIdentity(moved, false);
    MATRIX::setValues(moved, 1, 0, 0, 1, 20, 0);
    justPast.nodes[kMaxRenderNesting / 2]->matrix = moved;
    EXPECT_NE(before, justPast.signature());
}

} // namespace
