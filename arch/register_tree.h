#pragma once
// Sub-register trees: a register family with the outermost register at the root and,
// below every node, the registers it contains with their bit positions in it.

#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

#include "arch/register.h"

namespace tormo::arch {

class RegisterNode {
public:
    RegisterNode(Register reg, std::uint64_t bit_offset, const RegisterNode* parent);
    explicit RegisterNode(Register reg);

    // Nodes are moved, never copied; a move re-links the moved children to their new parent.
    RegisterNode(RegisterNode&& other) noexcept;
    RegisterNode& operator=(RegisterNode&& other) noexcept;
    RegisterNode(const RegisterNode&) = delete;
    RegisterNode& operator=(const RegisterNode&) = delete;

    const RegisterNode* parent() const { return parent_; }
    const std::vector<RegisterNode>& children() const { return children_; }
    Register reg() const { return reg_; }
    std::uint64_t bit_offset() const { return bit_offset_; }
    std::uint64_t byte_offset() const { return bit_offset_ / 8; }

    const RegisterNode& root() const;
    // The parent's other children (those holding a different register), in child order.
    std::vector<const RegisterNode*> siblings() const;
    // Bit position of this register inside the base register at the root.
    std::uint64_t root_bit_offset() const;

private:
    friend class RegisterTreeBuilder;
    void relink_children();

    const RegisterNode* parent_ = nullptr;
    std::vector<RegisterNode> children_;
    Register reg_;
    std::uint64_t bit_offset_ = 0;
};

class RegisterTree {
public:
    // Walks the nodes from a start node until the null end iterator.
    template <typename Step>
    class View {
    public:
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = RegisterNode;
            using difference_type = std::ptrdiff_t;
            using pointer = const RegisterNode*;
            using reference = const RegisterNode&;

            Iterator() = default;
            explicit Iterator(const RegisterNode* node) : node_(node) {}
            reference operator*() const { return *node_; }
            pointer operator->() const { return node_; }
            pointer get() const { return node_; }
            Iterator& operator++() {
                node_ = Step::next(node_);
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++*this;
                return before;
            }
            friend bool operator==(const Iterator&, const Iterator&) = default;

        private:
            const RegisterNode* node_ = nullptr;
        };

        explicit View(const RegisterNode& start) : start_(&start) {}
        Iterator begin() const { return Iterator(start_); }
        Iterator end() const { return Iterator(); }

    private:
        const RegisterNode* start_;
    };

    struct DepthFirstStep {
        static const RegisterNode* next(const RegisterNode* node);
    };
    struct SiblingGroupStep {
        static const RegisterNode* next(const RegisterNode* node);
    };
    // Pre-order: a node, then each child's subtree in child order.
    using DepthFirstView = View<DepthFirstStep>;
    // The root, then one sibling group after the other, groups in depth-first order of their parents.
    using BreadthFirstView = View<SiblingGroupStep>;

    explicit RegisterTree(RegisterNode root) : root_(std::move(root)) {}

    const RegisterNode& root() const { return root_; }

    const RegisterNode* find_inner(const RegisterNode& node, Register reg) const;
    void leaves_inner(const RegisterNode* node, std::vector<const RegisterNode*>& out) const;

    const RegisterNode* find(Register reg) const { return find_inner(root_, reg); }
    std::vector<const RegisterNode*> leaves() const;
    DepthFirstView depth_first() const { return DepthFirstView(root_); }
    BreadthFirstView breadth_first() const { return BreadthFirstView(root_); }

private:
    RegisterNode root_;
};

class RegisterTreeBuilder {
public:
    struct Node {
        Node(Register reg, std::uint64_t bit_offset) : reg(reg), bit_offset(bit_offset) {}
        // Appends a child and returns it, so that calls chain down a path. The deque keeps
        // earlier children in place, so returned references stay valid.
        Node& emplace_child(Register child, std::uint64_t child_bit_offset) {
            return children.emplace_back(child, child_bit_offset);
        }

        std::deque<Node> children;
        Register reg;
        std::uint64_t bit_offset;
    };

    explicit RegisterTreeBuilder(Register root) : root_(root, 0) {}

    Node& root() { return root_; }
    Node& emplace_child(Register reg, std::uint64_t bit_offset) { return root_.emplace_child(reg, bit_offset); }

    RegisterTree build() const;
    void build_inner(const Node& node, RegisterNode& out) const;

private:
    Node root_;
};

}  // namespace tormo::arch
