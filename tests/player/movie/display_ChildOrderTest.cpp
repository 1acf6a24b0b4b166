#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "player/movie/ChildOrder.h"
#include "player/movie/SObject.h"

using namespace coreplayer;

namespace {

// The indexed sequence beside a plain vector given the same insertions and
// removals: every answer (child at an index, index of a child, depth bound)
// is the vector's.
TEST(DisplayChildOrder, AnswersAsAPlainArrayUnderRandomEdits)
{
    std::vector<std::unique_ptr<SObject>> pool;
    for (int i = 0; i < 3000; i++) {
        pool.push_back(std::make_unique<SObject>());
        pool.back()->depth = i;
    }
    std::vector<SObject*> model;
    std::vector<SObject*> outside;
    for (auto& o : pool)
        outside.push_back(o.get());
    ChildOrder order;
    std::mt19937 rng(7);
    auto check = [&] {
        ASSERT_EQ(order.size(), model.size());
        ASSERT_EQ(order.toVector(), model);
        for (size_t i = 0; i < model.size(); i += 1 + model.size() / 64) {
            ASSERT_EQ(order.at(i), model[i]);
            ASSERT_EQ(order.indexOf(model[i]), i);
        }
        for (size_t i = 0; i < outside.size(); i += 97)
            ASSERT_EQ(order.indexOf(outside[i]), ChildOrder::npos);
    };
    for (int step = 0; step < 20000; step++) {
        const unsigned what = rng() % 10;
        if (what < 5 && !outside.empty()) {
            // Insert at the front, the back or anywhere.
            size_t k = rng() % outside.size();
            SObject* o = outside[k];
            outside.erase(outside.begin() + long(k));
            size_t at = what == 0 ? 0 : what == 1 ? model.size() : rng() % (model.size() + 1);
            order.insert(at, o);
            model.insert(model.begin() + long(at), o);
        } else if (!model.empty()) {
            size_t at = what == 5 ? 0 : what == 6 ? model.size() - 1 : rng() % model.size();
            order.erase(at);
            outside.push_back(model[at]);
            model.erase(model.begin() + long(at));
        }
        if (step % 1000 == 0)
            check();
    }
    check();
    // Rebuilt from a sorted run, the depth bound is the vector's lower bound.
    std::vector<SObject*> sorted(model);
    std::sort(sorted.begin(), sorted.end(), [](SObject* a, SObject* b) { return a->depth < b->depth; });
    order.assign(sorted);
    model = sorted;
    check();
    for (int d = -2; d < 3002; d += 7) {
        auto lb = std::lower_bound(sorted.begin(), sorted.end(), d, [](SObject* c, int v) { return c->depth < v; });
        EXPECT_EQ(order.lowerBoundDepth(d), size_t(lb - sorted.begin()));
    }
    order.clear();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(order.indexOf(pool[0].get()), ChildOrder::npos);
}

} // namespace
