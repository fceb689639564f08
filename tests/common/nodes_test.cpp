/*
 * Exercises the intrusive doubly linked list. The fixture keeps a circular list head, add()
 * allocates Items through NODE_New with record_destroy as their destroy callback and links them
 * in, and order() walks the next pointers from head back to head. record_destroy appends each
 * value it sees to the fixture's log through the file-level destroyed pointer. It reports an error
 * for the value passed as the free argument, so a test can make one node's teardown fail. The
 * allocator is started before each test and shut down after it.
 */
#include "vesk/vesk_src/utils/nodes.h"

#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Node must stay the first member, because record_destroy and order() cast a Node* straight to
// Item*.
struct Item {
    Node node;
    int value;
};

std::vector<int>* destroyed = nullptr;

Err record_destroy(Node* n, uintptr_t arg) {
    Item* item = reinterpret_cast<Item*>(n);
    if (destroyed) destroyed->push_back(item->value);
    // Fails only when the value equals arg: with arg 7 the node holding 7 reports the error and
    // all the others return 0.
    return item->value == static_cast<int>(arg) ? Err{0xF4AA} : Err{0};
}

class NodesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        NODE_ListInit(&head);
        destroyed = &log;
    }
    void TearDown() override {
        destroyed = nullptr;
        MEM_Shutdown();
    }
    Item* add(int value, bool atBack) {
        Item* item = nullptr;
        EXPECT_EQ(NODE_New(&item, record_destroy), 0);
        item->value = value;
        NODE_Insert(&head, &item->node, atBack);
        return item;
    }
    std::vector<int> order() {
        std::vector<int> out;
        for (Node* n = head.next; n != &head; n = n->next) out.push_back(reinterpret_cast<Item*>(n)->value);
        return out;
    }
    Node head;
    std::vector<int> log;
};

TEST_F(NodesTest, InsertAtFrontAndBack) {
    add(2, true);
    add(1, false);
    add(3, true);
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(head.prev, &reinterpret_cast<Item*>(head.prev)->node);
}

TEST_F(NodesTest, NewNodeIsZeroFilledAndUnlinked) {
    Item* item = nullptr;
    ASSERT_EQ(NODE_New(&item, nullptr), 0);
    EXPECT_EQ(item->node.next, nullptr);
    EXPECT_EQ(item->node.prev, nullptr);
    EXPECT_EQ(item->value, 0);
    EXPECT_EQ(NODE_Free(&item, true, 0), 0);
    EXPECT_EQ(item, nullptr);
}

TEST_F(NodesTest, DestroyErrorKeepsTheNodeLinked) {
    add(1, true);
    Item* failing = add(7, true);
    Item* var = failing;
    // The callback fails, so the node stays linked and var still points at it.
    EXPECT_EQ(NODE_Free(&var, true, 7), 0xF4AA);
    EXPECT_EQ(var, failing);
    EXPECT_EQ(order(), (std::vector<int>{1, 7}));
    EXPECT_EQ(NODE_Free(&var, false, 7), 0) << "without destroy the callback is skipped";
    EXPECT_EQ(var, nullptr);
    EXPECT_EQ(order(), (std::vector<int>{1}));
}

TEST_F(NodesTest, FreeAllStopsAtTheFirstCallbackError) {
    add(1, true);
    add(2, true);
    add(3, true);
    // The walk goes from the front: 1 is destroyed and freed, then 2's callback fails and the walk
    // stops there, leaving 2 and 3 in the list.
    EXPECT_EQ(NODE_ListFreeAll(&head, true, 2), 0xF4AA);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(order(), (std::vector<int>{2, 3})) << "freed nodes stay freed, the rest stay";
    EXPECT_EQ(NODE_ListFreeAll(&head, false, 0), 0);
    EXPECT_TRUE(NODE_ListEmpty(&head));
    // No block from NODE_New is left, so every node was released.
    EXPECT_EQ(MEM_LiveBlocks(), 0);
}

} // namespace
