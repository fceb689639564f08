// Intrusive circular doubly linked lists whose nodes carry a destroy
// callback. Used by the module globals registry, the resource cache, the
// form manager and the surfaces.
#pragma once

#include "vesk/common/vesk_types.h"

struct Node;
// Called before a node is freed; a non-zero result keeps the node.
using NodeDestroyFn = Err (*)(Node* node, uintptr_t arg);

// Every list element starts with this header; the rest of the node belongs
// to its user. A list head is a bare header linked to itself.
struct Node {
    Node* prev;
    Node* next;
    NodeDestroyFn destroy;
};

// Links the head to itself and clears its callback.
void NODE_ListInit(Node* head);

// Allocates a zero-filled, unlinked node of total size bytes (header
// included) through the tracking allocator. Returns 0 or the allocator's
// error (out untouched). The caller owns the node until it is freed with
// NODE_Free or NODE_ListFreeAll.
Err NODE_New(Node** out, int32_t size, NodeDestroyFn destroy);

template <class T> Err NODE_New(T** out, NodeDestroyFn destroy) {
    Node* n = nullptr;
    Err err = NODE_New(&n, static_cast<int32_t>(sizeof(T)), destroy);
    if (err == 0) *out = reinterpret_cast<T*>(n);
    return err;
}

// Inserts node next to where (a list head or a node): atBack false puts it
// just after where (the first of a head's list), true just before (the last).
void NODE_Insert(Node* where, Node* node, bool atBack);

// Takes the node out of its list and clears its links.
Err NODE_Unlink(Node* node);

// Runs the destroy callback when asked for; a non-zero result is returned
// with the node kept and still linked. Otherwise unlinks and frees the node
// and clears the variable.
Err NODE_Free(Node** var, bool callDestroy, uintptr_t arg);

template <class T> Err NODE_Free(T** var, bool callDestroy, uintptr_t arg) {
    Node* n = reinterpret_cast<Node*>(*var);
    Err err = NODE_Free(&n, callDestroy, arg);
    if (err == 0) *var = nullptr;
    return err;
}

// Frees every node after head, first to last. A callback error ends the
// walk and is returned; nodes already freed stay freed.
Err NODE_ListFreeAll(Node* head, bool callDestroy, uintptr_t arg);

// True when the list holds no node.
inline bool NODE_ListEmpty(const Node* head) { return head->next == head; }
