#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/charset.h"
#include "display/child_order.h"
#include "display/corvane_layer.h"
#include "display_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Logs its name when drawn or prepared.
class CNamed : public CDisplayObject {
public:
    CNamed(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    std::shared_ptr<IDisplayObject> clone(bool) const override { return std::make_shared<CNamed>(m_name, m_log); }

protected:
    void on_prepare(const CMatrix2D&, float, int) override { m_log->push_back("p" + m_name); }
    void on_draw(const CMatrix2D&, float, int) override { m_log->push_back("d" + m_name); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class Tree : public ::testing::Test {
protected:
    CorvaneNodePtr root = std::make_shared<CCorvaneLayer>(nullptr, nullptr);
    std::vector<std::string> log;

    NodePtr leaf(const std::string& name) {
        return std::make_shared<CCorvaneLayer>(nullptr, nullptr, std::make_shared<CNamed>(name, &log));
    }
    std::vector<std::string> names(const ChildMap& m) {
        std::vector<std::string> out;
        for (const auto& [n, c] : m) out.push_back(n);
        return out;
    }
};

TEST_F(Tree, ChildOrderIsAStrictOrder) {
    using V = std::vector<std::string>;
    const struct {
        V in, drawn;
    } cases[] = {
        {{"2", "10", "1"}, {"1", "2", "10"}},
        {{"a", "10", "b"}, {"10", "a", "b"}},
        // the text's circle "2" < "10" < "1a" < "2" is broken: numbers first
        {{"1a", "10", "2"}, {"2", "10", "1a"}},
        // equal values stay distinct children, ordered by bytes
        {{"1", "01", "-0", "0", ""}, {"", "-0", "0", "01", "1"}},
        {{"-5", "3", "-10", "99999999999999999999", "4294967296"},
         {"-10", "-5", "3", "4294967296", "99999999999999999999"}},
        {{"b", "B", "\xe3\x81\x82", "-"}, {"-", "B", "b", "\xe3\x81\x82"}},
    };
    for (const auto& c : cases) {
        ChildMap m;
        for (const auto& n : c.in) m.emplace(n, nullptr);
        EXPECT_EQ(names(m), c.drawn);
        // strictness over every pair
        CChildOrder less;
        for (const auto& a : c.in)
            for (const auto& b : c.in) EXPECT_FALSE(less(a, b) && less(b, a)) << a << " " << b;
    }
}

TEST_F(Tree, DrawsAscendingAndPreparesTopmostFirst) {
    for (const char* n : {"10", "2", "a"}) root->set_child(n, leaf(n));
    root->commit_back();
    root->prepare(CMatrix2D(), 255);
    root->draw(CMatrix2D(), 255);
    EXPECT_EQ(log, (std::vector<std::string>{"pa", "p10", "p2", "d2", "d10", "da"}));
}

TEST_F(Tree, TreeChangesWaitForTheCommit) {
    root->set_child("1", leaf("one"));
    root->commit_back();
    root->set_child("2", leaf("two"));
    root->set_child("1", nullptr);
    // find looks at the back page; the front page is unchanged until the commit
    EXPECT_TRUE(root->find("2"));
    EXPECT_FALSE(root->find("1"));
    EXPECT_EQ(names(root->get_children()), std::vector<std::string>{"1"});
    EXPECT_EQ(names(root->get_back_children()), std::vector<std::string>{"2"});
    root->draw(CMatrix2D(), 255);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    log.clear();
    root->draw_back(CMatrix2D(), 255);
    EXPECT_EQ(log, std::vector<std::string>{"dtwo"});
    root->commit_back();
    EXPECT_EQ(names(root->get_children()), std::vector<std::string>{"2"});
    EXPECT_EQ(&root->get_children(), &root->get_back_children());
}

TEST_F(Tree, NestedPathsMakeGroupsAndCommitRecursively) {
    auto node = leaf("x");
    root->set_child("10.2.5", node);
    EXPECT_EQ(root->find("10.2.5"), node);
    ASSERT_TRUE(root->find("10"));
    EXPECT_EQ(root->find("10")->get_kind(), CLayerSet::kGroup);
    EXPECT_FALSE(root->find("10.3"));
    EXPECT_FALSE(root->find("10.2.5.1"));  // 5 is not a group
    // a path through a non-group changes nothing; removing a missing path makes nothing
    root->set_child("10.2.5.1", leaf("y"));
    root->set_child("7.1", nullptr);
    EXPECT_FALSE(root->find("7"));
    root->commit_back();
    // a deep change after the commit reaches the drawn tree only at the next commit
    root->set_child("10.2.6", leaf("z"));
    root->draw(CMatrix2D(), 255);
    EXPECT_EQ(log, std::vector<std::string>{"dx"});
    log.clear();
    root->draw_back(CMatrix2D(), 255);
    EXPECT_EQ(log, (std::vector<std::string>{"dx", "dz"}));
    root->commit_back();
    log.clear();
    root->draw(CMatrix2D(), 255);
    EXPECT_EQ(log, (std::vector<std::string>{"dx", "dz"}));

    std::map<std::string, NodePtr> paths;
    root->collect_all_paths("10", paths);
    std::vector<std::string> keys;
    for (const auto& [k, v] : paths) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"10", "10.2", "10.2.5", "10.2.6"}));
}

// The empty name is a child like any other: "1." is child "" of group 1, "1..2" child 2
// of group "" of group 1. Collecting below them must name each once and end.
TEST_F(Tree, EmptyNamesInPathsAreChildren) {
    auto a = leaf("a"), b = leaf("b"), c = leaf("c"), top = leaf("top");
    root->set_child("1.", a);
    root->set_child("1..2", b);   // "1." is an image: nothing is made below it
    root->set_child("3..2", c);
    root->set_child("", top);
    EXPECT_EQ(root->find("1."), a);
    EXPECT_FALSE(root->find("1..2"));
    EXPECT_EQ(root->find("3..2"), c);
    ASSERT_TRUE(root->find("3."));
    EXPECT_EQ(root->find("3.")->get_kind(), CLayerSet::kGroup);
    EXPECT_EQ(root->find(""), top);

    auto keys = [&](std::string_view path) {
        std::map<std::string, NodePtr> paths;
        root->collect_all_paths(path, paths);
        std::vector<std::string> out;
        for (const auto& [k, v] : paths) out.push_back(k);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(keys("1"), (V{"1", "1."}));
    EXPECT_EQ(keys("3"), (V{"3", "3.", "3..2"}));
    EXPECT_EQ(keys("3."), (V{"3.", "3..2"}));
    // the empty path stands for every child of the root, the empty-named one included
    EXPECT_EQ(keys(""), (V{"", "1", "1.", "3", "3.", "3..2"}));
}

// Paths longer than kMaxPathParts build nothing and find nothing; a tree built deeper
// by hand still goes without recursion as deep as the tree.
TEST_F(Tree, DeepPathsAreRefusedAndDeepTreesGoWithoutRecursion) {
    std::string deepest = "0";
    for (size_t i = 1; i < kMaxPathParts; ++i) deepest += "." + std::to_string(i);
    EXPECT_EQ(count_path_parts(deepest), kMaxPathParts);
    EXPECT_EQ(count_path_parts(""), 1u);
    EXPECT_EQ(count_path_parts(".."), 3u);
    auto x = leaf("x");
    root->set_child(deepest, x);
    EXPECT_EQ(root->find(deepest), x);
    root->set_child(deepest + ".y", leaf("y"));
    EXPECT_FALSE(root->find(deepest + ".y"));

    std::string huge = "1";
    for (int i = 0; i < 50000; ++i) huge += ".1";
    EXPECT_GT(count_path_parts(huge), kMaxPathParts);
    root->set_child(huge, leaf("z"));
    EXPECT_FALSE(root->find("1"));
    EXPECT_FALSE(root->find(huge));
    root->set_child(huge, nullptr);

    // 100,000 nested groups, made one by one: destroying them must not recurse.
    std::weak_ptr<CLayerSet> bottom;
    {
        auto top = std::make_shared<CCorvaneLayer>(nullptr, nullptr);
        NodePtr group = top;
        for (int i = 0; i < 100000; ++i) {
            auto child = std::make_shared<CCorvaneLayer>(nullptr, nullptr);
            group->set_child("1", child);
            group = child;
        }
        bottom = group;
        group.reset();
        EXPECT_FALSE(bottom.expired());
    }
    EXPECT_TRUE(bottom.expired());
}

TEST_F(Tree, ShiftJisTrailDotDoesNotSplit) {
    set_game_code_page(CodePage::ShiftJis);
    std::string_view head, rest;
    bool more = false;
    // 0x81 0x2E is one character whose trail byte is "."
    split_path("\x81\x2E.b", head, rest, more);
    EXPECT_EQ(head, "\x81\x2E");
    EXPECT_EQ(rest, "b");
    EXPECT_TRUE(more);
    split_path("abc", head, rest, more);
    EXPECT_FALSE(more);
}

TEST_F(Tree, PropertiesReachBothPages) {
    auto renderer = std::make_shared<CTestRenderer>(8, 8);
    auto node = std::make_shared<CCorvaneLayer>(renderer, nullptr, renderer->create_layer());
    ASSERT_EQ(node->get_kind(), CLayerSet::kImage);
    auto back = node->get_back_display();
    EXPECT_NE(back, node->get_display());
    node->set_left(7);
    node->set_draggable(true);
    EXPECT_EQ(back->get_left(), 7);
    EXPECT_EQ(node->get_display()->get_left(), 7);
    EXPECT_TRUE(node->get_layer(true)->get_draggable());
    // a back page made only for the back page's own changes
    back->set_top(3);
    EXPECT_EQ(node->get_top(), 0);
    node->commit_back();
    EXPECT_EQ(node->get_display(), back);
    EXPECT_EQ(node->get_top(), 3);
}

TEST_F(Tree, ApplyProperties) {
    CDisplayObject o;
    apply_display_properties(o, {{"left", " -12px"}, {"alpha", "300"}, {"rotate", "450"}, {"xscale", "150"},
                                 {"yscale", "-50"}, {"reversex", "1"}, {"visible", "0"}, {"clip", "1,2,3,4"},
                                 {"layermode", "screen"}});
    EXPECT_EQ(o.get_left(), -12);
    EXPECT_EQ(o.get_alpha(), 300);  // not clamped
    EXPECT_EQ(o.get_rotate(), 90);
    EXPECT_EQ(o.get_xscale(), 0x18000);
    EXPECT_EQ(o.get_yscale(), -0x8000);
    EXPECT_TRUE(o.get_reversex());
    EXPECT_FALSE(o.get_visible());
    EXPECT_EQ(o.get_clip(), CRect::from_size(1, 2, 3, 4));
    EXPECT_EQ(o.get_layermode(), LayerMode::Screen);
    // a clip of other than four parts and unknown modes are ignored
    apply_display_properties(o, {{"clip", "1,2,3"}, {"layermode", "overlay"}, {"xscale", "33"}});
    EXPECT_EQ(o.get_clip(), CRect::from_size(1, 2, 3, 4));
    EXPECT_EQ(o.get_layermode(), LayerMode::Screen);
    EXPECT_EQ(o.get_xscale(), 21626);  // 0 + 33 x 65536 / 100
    EXPECT_EQ(percent_to_fixed(-101), -0x10000 - 655);
}

// The anchor is negated in the transform: the most negative int must not overflow.
TEST_F(Tree, ExtremeAnchorsTransformWithoutOverflow) {
    CDisplayObject o;
    apply_display_properties(o, {{"anchorx", "-2147483648"}, {"anchory", "-2147483648"}});
    EXPECT_EQ(o.get_anchorx(), INT32_MIN);
    CMatrix2D m;
    o.apply_transform(m);
    // without rotation or scale the anchor's two moves cancel
    EXPECT_EQ(m, CMatrix2D());
}

class CTween : public INodeTween {
public:
    bool alive = true;
    int stopped = 0, finished = 0;
    bool is_alive() const override { return alive; }
    void stop() override { ++stopped, alive = false; }
    void finish() override { ++finished, alive = false; }
};

TEST_F(Tree, TweensAndAnimating) {
    auto child = std::make_shared<CCorvaneLayer>(nullptr, nullptr, std::make_shared<CDisplayObject>());
    root->set_child("a.b", child);
    auto t = std::make_shared<CTween>();
    child->add_tween(t);
    EXPECT_TRUE(root->is_animating());
    child->set_visible(false);
    EXPECT_FALSE(root->is_animating());
    child->set_visible(true);
    root->finish_tweens();  // the root's own list is empty
    EXPECT_EQ(t->finished, 0);
    child->finish_tweens();
    EXPECT_EQ(t->finished, 1);
    EXPECT_FALSE(root->is_animating());
}

} // namespace
