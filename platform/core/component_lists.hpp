#pragma once
// Internal to the core: the engine's lists of components by interface (Engine::implementers,
// Engine::as). A component joins the list of every interface its class implements when it is
// added to its object, and leaves it when it is removed; whether a class implements an interface
// is worked out once per class, so that nothing is cast at run time.

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/registry.hpp"

namespace bb {

class Component;
class SceneObject;

class ComponentLists {
 public:
  using Cast = void* (*)(Component*);  // the component as the interface (as void*), or null
  struct Member {
    Component* component;
    void* as;  // the component as the list's interface
  };

  // The list of an interface, made (from every component there is now) on first use.
  struct List {
    Cast cast;
    // Per component type key: whether the class implements the interface, as worked out on the
    // first component of the type seen (its dynamic type, so a subclass declaring no type of its
    // own is worked out on its own).
    struct Known {
      const std::type_info* dynamic_type = nullptr;
      bool implements = false;
    };
    std::vector<Known> by_type;
    std::vector<Member> members;  // in the order they joined
    std::unordered_map<const Component*, void*> index;
    std::vector<Member> tree;                     // members in scene-tree order, when sorted
    std::uint64_t sorted_at = ~std::uint64_t{0};  // the structure version `tree` was sorted at
    bool joined = true;                           // members joined or left since `tree` was sorted

    void* probe(Component& c);
    // Adds c to the members when its class implements the interface.
    void join(Component& c);
    // False when c's class is known not to implement the interface (no lookup needed).
    bool may_implement(const Component& c) const;
  };

  List& list(TypeKey interface_key, Cast cast, const std::vector<Component*>& existing);
  List* find(TypeKey interface_key) { return interface_key < lists_.size() ? lists_[interface_key].get() : nullptr; }

  void added(Component& c);
  // Drops every member for which `gone` holds.
  void removed(bool (*gone)(const Component*));

  // The members of `l` in scene-tree order: roots in `roots` order, each object before its
  // children, children in order; an object's components in the order they joined.
  const std::vector<Member>& in_tree_order(List& l, const std::vector<SceneObject*>& roots, std::uint64_t version);

 private:
  std::vector<std::unique_ptr<List>> lists_;  // by interface type key
  std::vector<List*> all_;                    // the lists made, in order
};

}  // namespace bb
