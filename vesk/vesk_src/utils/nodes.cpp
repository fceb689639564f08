/*
 * Implements the lists declared in nodes.h: a head is a bare header linked to itself, and nodes
 * come zero-filled from the tracking allocator. Freeing runs the optional destroy callback before
 * unlinking, so a callback that refuses leaves the node linked.
 */
#include "vesk/vesk_src/utils/nodes.h"

#include "vesk/common/memory.h"

namespace {
constexpr const char* kSrc = "../vesk/vesk_src/utils/nodes";
}

void NODE_ListInit(Node* head) {
    head->prev = head;
    head->next = head;
    head->destroy = nullptr;
}

Err NODE_New(Node** out, int32_t size, NodeDestroyFn destroy) {
    void* p = nullptr;
    // Zero fill leaves prev and next null, so unlinking a node that was never inserted touches no
    // neighbours.
    Err err = MEM_Alloc(&p, size, 0, true, 0, nullptr, 0);
    if (err != 0) return err;
    Node* node = static_cast<Node*>(p);
    node->destroy = destroy;
    *out = node;
    return 0;
}

void NODE_Insert(Node* where, Node* node, bool atBack) {
    if (atBack) {
        node->next = where;
        node->prev = where->prev;
        where->prev->next = node;
        where->prev = node;
    } else {
        node->prev = where;
        node->next = where->next;
        where->next->prev = node;
        where->next = node;
    }
}

Err NODE_Unlink(Node* node) {
    if (node->next) node->next->prev = node->prev;
    if (node->prev) node->prev->next = node->next;
    node->next = nullptr;
    node->prev = nullptr;
    return 0;
}

Err NODE_Free(Node** var, bool callDestroy, uintptr_t arg) {
    Node* node = *var;
    if (!node) return 0;
    if (callDestroy && node->destroy) {
        Err err = node->destroy(node, arg);
        if (err != 0) return err;
    }
    // Unlinking first keeps the neighbours from pointing at freed memory.
    NODE_Unlink(node);
    void* p = node;
    Err err = MEM_Free(&p, 0, kSrc, __LINE__);
    if (err == 0) *var = nullptr;
    return err;
}

Err NODE_ListFreeAll(Node* head, bool callDestroy, uintptr_t arg) {
    // Each pass frees the current first node. Its unlink moves head->next on, so the loop ends
    // once the head links to itself again.
    while (head->next != head) {
        Node* node = head->next;
        Err err = NODE_Free(&node, callDestroy, arg);
        if (err != 0) return err;
    }
    return 0;
}
