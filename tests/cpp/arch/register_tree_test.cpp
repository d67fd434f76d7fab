#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arch/register.h"
#include "arch/register_tree.h"

namespace tormo::arch {
namespace {

// Plain ids stand for registers here: only identity matters to a tree.
const Register A{1000}, B{1001}, C{1002}, D{1003}, E{1004}, F{1005}, G{1006};

std::string label(Register r) { return std::string(1, static_cast<char>('A' + (r.id() - 1000))); }

template <typename View>
std::string walk(View view) {
    std::string out;
    for (const RegisterNode& node : view) out += label(node.reg());
    return out;
}

// Root A with children B and C; B has D and E; D has G; C has F.
RegisterTree worked_example() {
    RegisterTreeBuilder builder(A);
    auto& b = builder.emplace_child(B, 0);
    builder.emplace_child(C, 0).emplace_child(F, 0);
    b.emplace_child(D, 0).emplace_child(G, 0);
    b.emplace_child(E, 0);
    return builder.build();
}

const RegisterNode& child(const RegisterNode& node, std::size_t i) { return node.children().at(i); }

TEST(RegisterTreeWalks, WorkedExample) {
    RegisterTree tree = worked_example();
    EXPECT_EQ(walk(tree.depth_first()), "ABDGECF");
    EXPECT_EQ(walk(tree.breadth_first()), "ABCDEGF");

    // A walk begun at an inner node goes on past the end of its subtree.
    const RegisterNode& b = child(tree.root(), 0);
    EXPECT_EQ(walk(RegisterTree::DepthFirstView(b)), "BDGECF");
    EXPECT_EQ(walk(RegisterTree::BreadthFirstView(b)), "BCDEGF");
}

TEST(RegisterTreeWalks, EndIteratorStaysAtTheEnd) {
    RegisterTree::DepthFirstView::Iterator end;
    ++end;
    EXPECT_EQ(end, RegisterTree::DepthFirstView::Iterator());
    RegisterTree::BreadthFirstView::Iterator end2;
    end2++;
    EXPECT_EQ(end2.get(), nullptr);

    RegisterTree tree = worked_example();
    auto it = tree.depth_first().begin();
    auto before = it++;
    EXPECT_EQ(before->reg(), A);
    EXPECT_EQ(it->reg(), B);
}

TEST(RegisterTreeWalks, OneNodeTree) {
    RegisterTree tree = RegisterTreeBuilder(A).build();
    EXPECT_EQ(walk(tree.depth_first()), "A");
    EXPECT_EQ(walk(tree.breadth_first()), "A");
    ASSERT_EQ(tree.leaves().size(), 1u);
    EXPECT_EQ(tree.leaves()[0], &tree.root());
    EXPECT_TRUE(tree.root().siblings().empty());
    EXPECT_EQ(tree.root().root_bit_offset(), 0u);
    EXPECT_EQ(&tree.root().root(), &tree.root());
}

TEST(RegisterTreeNodes, ChainWithTwoLeaves) {
    // A, B, C chained, with the two leaves D at 8 and E at 0 below C.
    RegisterTreeBuilder builder(A);
    auto& c = builder.emplace_child(B, 0).emplace_child(C, 0);
    c.emplace_child(D, 8);
    c.emplace_child(E, 0);
    RegisterTree tree = builder.build();

    EXPECT_EQ(walk(tree.depth_first()), "ABCDE");
    EXPECT_EQ(walk(tree.breadth_first()), "ABCDE");
    std::vector<const RegisterNode*> leaves;
    tree.leaves_inner(&tree.root(), leaves);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0]->reg(), D);
    EXPECT_EQ(leaves[1]->reg(), E);

    const RegisterNode* d = tree.find(D);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->root_bit_offset(), 8u);
    EXPECT_EQ(d->byte_offset(), 1u);
    EXPECT_EQ(tree.find(E)->root_bit_offset(), 0u);
    ASSERT_EQ(d->siblings().size(), 1u);
    EXPECT_EQ(d->siblings()[0]->reg(), E);
    EXPECT_EQ(&d->root(), &tree.root());

    EXPECT_EQ(tree.find(A), &tree.root());
    EXPECT_EQ(tree.find(G), nullptr);
}

TEST(RegisterTreeNodes, LeavesAreAppendedToWhatIsAlreadyThere) {
    RegisterTree tree = worked_example();
    RegisterNode outside(G);
    std::vector<const RegisterNode*> out{&outside};
    tree.leaves_inner(&tree.root(), out);
    std::string labels;
    for (const RegisterNode* n : out) labels += label(n->reg());
    EXPECT_EQ(labels, "GGEF");
}

TEST(RegisterTreeNodes, BuiltRootHasOffsetZeroWhateverTheBuilderRootHad) {
    RegisterTreeBuilder builder(A);
    builder.root().bit_offset = 12;
    builder.emplace_child(B, 3);
    RegisterTree tree = builder.build();
    EXPECT_EQ(tree.root().bit_offset(), 0u);
    EXPECT_EQ(tree.find(B)->root_bit_offset(), 3u);
}

// Every parent link of the subtree points at the node whose children vector holds it.
void expect_linked(const RegisterNode& node) {
    for (const RegisterNode& c : node.children()) {
        EXPECT_EQ(c.parent(), &node) << label(c.reg());
        expect_linked(c);
    }
}

TEST(RegisterTreeNodes, MovesRelinkChildrenWhenAVectorReallocates) {
    RegisterTree first = worked_example();
    RegisterTree second = worked_example();
    std::vector<RegisterTree> trees;
    trees.push_back(std::move(first));
    trees.push_back(std::move(second));  // reallocates: the first tree's root moves
    for (int i = 0; i < 20; ++i) trees.push_back(worked_example());
    for (const RegisterTree& t : trees) {
        expect_linked(t.root());
        EXPECT_EQ(walk(t.depth_first()), "ABDGECF");
        EXPECT_EQ(walk(t.breadth_first()), "ABCDEGF");
        EXPECT_EQ(t.find(G)->root().reg(), A);
    }
}

// Built trees are immutable; a test takes their roots apart to get nodes with subtrees.
RegisterNode& mutable_root(RegisterTree& tree) { return const_cast<RegisterNode&>(tree.root()); }

TEST(RegisterTreeNodes, MoveAssignmentTakesTheSourceSubtree) {
    RegisterTree source_tree = worked_example();
    RegisterTreeBuilder other(G);
    other.emplace_child(F, 4).emplace_child(E, 2);
    RegisterTree target_tree = other.build();

    RegisterNode target = std::move(mutable_root(target_tree));
    RegisterNode& source = mutable_root(source_tree);
    target = std::move(source);  // the target's former subtree (F, E) is destroyed
    EXPECT_EQ(target.reg(), A);
    EXPECT_TRUE(source.children().empty());
    expect_linked(target);
    EXPECT_EQ(walk(RegisterTree::DepthFirstView(target)), "ABDGECF");

    RegisterNode& alias = target;
    target = std::move(alias);  // self-assignment keeps the subtree
    expect_linked(target);
    EXPECT_EQ(walk(RegisterTree::DepthFirstView(target)), "ABDGECF");
}

}  // namespace
}  // namespace tormo::arch
