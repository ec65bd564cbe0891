#pragma once

// Small containers shared by the engine and the client program: a stack of
// values (the block pool's free list), a bucket hash table keyed by 32-bit
// unsigned numbers, and an insertion-ordered list indexed by such a table.
// None of them locks by itself; owners serialise access.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace transport {

template <class T>
class ThreadStack {
 public:
  ThreadStack() = default;
  ThreadStack(const ThreadStack&) = delete;
  ThreadStack& operator=(const ThreadStack&) = delete;

  void PushItem(T value) { items_.push_back(std::move(value)); }

  // False when empty (value untouched); else takes the top value.
  bool PopItem(T& value) {
    if (items_.empty()) return false;
    value = std::move(items_.back());
    items_.pop_back();
    return true;
  }

  // The top value without removing it.
  bool PeekItem(T& value) const {
    if (items_.empty()) return false;
    value = items_.back();
    return true;
  }

  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<T> items_;
};

// A hash table from 32-bit unsigned keys to values with a fixed number of
// buckets. Adding never checks for the key: a newer node with the same key
// sits in front of the older one and hides it until it is removed.
template <class V>
class NumHashList {
 public:
  using DeleteNode = std::function<void(const V&)>;

  explicit NumHashList(uint32_t buckets) : buckets_(checked(buckets), nullptr) {}
  NumHashList(const NumHashList&) = delete;
  NumHashList& operator=(const NumHashList&) = delete;
  ~NumHashList() { Clear(); }

  // Raised with a node's value when the node is removed, cleared or modified.
  void SetOnDeleteNode(DeleteNode fn) { on_delete_ = std::move(fn); }

  void Add(uint32_t key, V value) {
    Node*& head = bucket(key);
    head = new Node{head, key, std::move(value)};
    ++count_;
  }

  bool GetValue(uint32_t key, V& value) const {
    for (Node* n = buckets_[key % buckets_.size()]; n; n = n->next) {
      if (n->key == key) {
        value = n->value;
        return true;
      }
    }
    return false;
  }

  // False when the key is missing. A different value replaces the old one,
  // which is handed to OnDeleteNode first.
  bool Modify(uint32_t key, V value) {
    for (Node* n = bucket(key); n; n = n->next) {
      if (n->key != key) continue;
      if (!(n->value == value)) {
        if (on_delete_) on_delete_(n->value);
        n->value = std::move(value);
      }
      return true;
    }
    return false;
  }

  // Removes the newest node with this key.
  bool Remove(uint32_t key) {
    for (Node** link = &bucket(key); *link; link = &(*link)->next) {
      Node* n = *link;
      if (n->key != key) continue;
      if (on_delete_) on_delete_(n->value);
      *link = n->next;
      delete n;
      --count_;
      return true;
    }
    return false;
  }

  void Clear() {
    for (Node*& head : buckets_) {
      while (Node* n = head) {
        head = n->next;
        if (on_delete_) on_delete_(n->value);
        delete n;
      }
    }
    count_ = 0;
  }

  int32_t Count() const { return count_; }
  uint32_t BucketCount() const { return static_cast<uint32_t>(buckets_.size()); }

 private:
  struct Node {
    Node* next;
    uint32_t key;
    V value;
  };

  static size_t checked(uint32_t buckets) {
    if (buckets == 0) throw std::invalid_argument("a hash table needs at least one bucket");
    return buckets;
  }
  Node*& bucket(uint32_t key) { return buckets_[key % buckets_.size()]; }

  std::vector<Node*> buckets_;
  DeleteNode on_delete_;
  int32_t count_ = 0;
};

// Key/value pairs in the order of their first Add, found by key through a
// NumHashList. Walk it from Header() along Next, or with a range-for.
template <class V>
class HashList {
 public:
  struct Item {
    Item* Prior;
    uint32_t Key;
    V Data;
    Item* Next;
  };

  explicit HashList(uint32_t hash_table_size) : index_(hash_table_size) {}
  HashList(const HashList&) = delete;
  HashList& operator=(const HashList&) = delete;
  ~HashList() { Clear(); }

  // An existing key keeps its place; only its data is replaced.
  void Add(uint32_t key, V value) {
    Item* item = nullptr;
    if (index_.GetValue(key, item)) {
      item->Data = std::move(value);
      return;
    }
    item = new Item{tail_, key, std::move(value), nullptr};
    (tail_ ? tail_->Next : header_) = item;
    tail_ = item;
    index_.Add(key, item);
    ++count_;
  }

  bool GetValue(uint32_t key, V& value) const {
    Item* item = nullptr;
    if (!index_.GetValue(key, item)) return false;
    value = item->Data;
    return true;
  }

  bool Modify(uint32_t key, V value) {
    Item* item = nullptr;
    if (!index_.GetValue(key, item)) return false;
    item->Data = std::move(value);
    return true;
  }

  // Unlinks and frees the item; what Data points to stays the owner's.
  bool Remove(uint32_t key) {
    Item* item = nullptr;
    if (!index_.GetValue(key, item)) return false;
    index_.Remove(key);
    (item->Prior ? item->Prior->Next : header_) = item->Next;
    (item->Next ? item->Next->Prior : tail_) = item->Prior;
    delete item;
    --count_;
    return true;
  }

  void Clear() {
    count_ = 0;
    index_.Clear();
    while (Item* item = header_) {
      header_ = item->Next;
      delete item;
    }
    tail_ = nullptr;
  }

  Item* Header() const { return header_; }
  Item* Tail() const { return tail_; }
  int32_t Count() const { return count_; }

  class iterator {
   public:
    explicit iterator(Item* item) : item_(item) {}
    Item& operator*() const { return *item_; }
    Item* operator->() const { return item_; }
    iterator& operator++() {
      item_ = item_->Next;
      return *this;
    }
    bool operator==(const iterator& o) const { return item_ == o.item_; }

   private:
    Item* item_;
  };
  iterator begin() const { return iterator(header_); }
  iterator end() const { return iterator(nullptr); }

 private:
  NumHashList<Item*> index_;
  Item* header_ = nullptr;
  Item* tail_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace transport
