/*
 * Builds sub-register trees, keeps their parent links intact across moves, and walks and searches
 * them. A node owns its children by value in a vector and points back at its parent with a plain
 * pointer, so moving a node means repairing the links one level down. The walking steps keep no
 * stack: they find the next node from the parent links and from siblings being adjacent in memory.
 */
#include "arch/register_tree.h"

namespace tormo::arch {

RegisterNode::RegisterNode(Register reg, std::uint64_t bit_offset, const RegisterNode* parent)
    : parent_(parent), reg_(reg), bit_offset_(bit_offset) {}

RegisterNode::RegisterNode(Register reg) : reg_(reg) {}

// Moving the vector hands over its buffer, so the children stay at their addresses and deeper
// links remain right; only the direct children point at the old node.
RegisterNode::RegisterNode(RegisterNode&& other) noexcept
    : parent_(other.parent_), children_(std::move(other.children_)), reg_(other.reg_), bit_offset_(other.bit_offset_) {
    other.children_.clear();
    relink_children();
}

RegisterNode& RegisterNode::operator=(RegisterNode&& other) noexcept {
    // Without this check a self-assignment would reach the clear below and lose the whole subtree.
    if (this == &other) return *this;
    parent_ = other.parent_;
    children_ = std::move(other.children_);
    other.children_.clear();
    reg_ = other.reg_;
    bit_offset_ = other.bit_offset_;
    relink_children();
    return *this;
}

void RegisterNode::relink_children() {
    for (auto& child : children_) child.parent_ = this;
}

const RegisterNode& RegisterNode::root() const {
    const RegisterNode* node = this;
    while (node->parent_ != nullptr) node = node->parent_;
    return *node;
}

// Compares registers, not addresses, so another child holding the same register is left out too. A
// root gives an empty list.
std::vector<const RegisterNode*> RegisterNode::siblings() const {
    std::vector<const RegisterNode*> result;
    if (parent_ == nullptr) return result;
    for (const auto& child : parent_->children_) {
        if (child.reg_ != reg_) result.push_back(&child);
    }
    return result;
}

std::uint64_t RegisterNode::root_bit_offset() const {
    std::uint64_t offset = 0;
    for (const RegisterNode* node = this; node != nullptr; node = node->parent_) offset += node->bit_offset_;
    return offset;
}

namespace {

// The node must have a parent; both steps check that before calling.
bool is_last_child(const RegisterNode* node) { return node == &node->parent()->children().back(); }

// The first child of the first node in [first, last) that has children.
const RegisterNode* first_grandchild(const RegisterNode* first, const RegisterNode* last) {
    for (; first != last; ++first) {
        if (!first->children().empty()) return &first->children().front();
    }
    return nullptr;
}

}  // namespace

// Goes down first, otherwise climbs to the nearest ancestor-or-self with a later sibling. For zmm0
// > ymm0 > xmm0 it yields them in that order, then null.
const RegisterNode* RegisterTree::DepthFirstStep::next(const RegisterNode* node) {
    if (node == nullptr) return nullptr;
    if (!node->children().empty()) return &node->children().front();
    for (const RegisterNode* m = node; m->parent() != nullptr; m = m->parent()) {
        if (!is_last_child(m)) return m + 1;
    }
    return nullptr;
}

// With root children A(a1, a2) and B(b1) the order is root, A, B, a1, a2, b1: a finished group is
// followed by the groups below it, then by those of later relatives.
const RegisterNode* RegisterTree::SiblingGroupStep::next(const RegisterNode* node) {
    if (node == nullptr) return nullptr;
    if (node->parent() == nullptr) return node->children().empty() ? nullptr : &node->children().front();
    if (!is_last_child(node)) return node + 1;

    const RegisterNode* parent = node->parent();
    const auto& group = parent->children();
    if (const RegisterNode* next_level = first_grandchild(group.data(), group.data() + group.size())) return next_level;

    // Only siblings after x are searched, since the groups under earlier ones have been visited
    // already.
    for (const RegisterNode* x = parent; x->parent() != nullptr; x = x->parent()) {
        const auto& around = x->parent()->children();
        if (const RegisterNode* next_subtree = first_grandchild(x + 1, around.data() + around.size()))
            return next_subtree;
    }
    return nullptr;
}

const RegisterNode* RegisterTree::find_inner(const RegisterNode& node, Register reg) const {
    if (node.reg() == reg) return &node;
    for (const auto& child : node.children()) {
        if (const RegisterNode* found = find_inner(child, reg)) return found;
    }
    return nullptr;
}

// A node without children counts as its own leaf, so a tree of just a root yields that root.
void RegisterTree::leaves_inner(const RegisterNode* node, std::vector<const RegisterNode*>& out) const {
    if (node->children().empty()) {
        out.push_back(node);
        return;
    }
    for (const auto& child : node->children()) leaves_inner(&child, out);
}

std::vector<const RegisterNode*> RegisterTree::leaves() const {
    std::vector<const RegisterNode*> out;
    leaves_inner(&root_, out);
    return out;
}

RegisterTree RegisterTreeBuilder::build() const {
    // The builder root's own bit offset is not used: a tree's root sits at offset 0.
    RegisterNode root(root_.reg);
    build_inner(root_, root);
    return RegisterTree(std::move(root));  // moving the root re-links its children
}

void RegisterTreeBuilder::build_inner(const Node& node, RegisterNode& out) const {
    // Reserving first means the vector never reallocates while the children's subtrees
    // are built, so the parent links pointing at its elements stay valid.
    out.children_.reserve(node.children.size());
    for (const auto& child : node.children) {
        // The child stores the address of out, so out must not move until its subtree is complete.
        auto& appended = out.children_.emplace_back(child.reg, child.bit_offset, &out);
        build_inner(child, appended);
    }
}

}  // namespace tormo::arch
