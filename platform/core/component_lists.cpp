/*
 * Keeps, for each interface, the components whose class implements it. list() fills a list from
 * the existing components on first request, and added() and removed() then keep it current; join()
 * relies on probe(), which remembers the answer per component type. Scene-tree order is worked out
 * only when in_tree_order is asked for it and the kept order is out of date.
 */
#include "platform/core/component_lists.hpp"

#include <algorithm>

#include "platform/core/component.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

void* ComponentLists::List::probe(Component& c) {
  const TypeKey key = c.type().key;
  if (key >= by_type.size()) by_type.resize(key + 1);
  Known& k = by_type[key];
  const std::type_info& dynamic_type = typeid(c);
  if (k.dynamic_type == nullptr) {
    k.dynamic_type = &dynamic_type;
    void* as = cast(&c);
    k.implements = as != nullptr;
    return as;
  }
  // The remembered answer belongs to another class sharing this type key, so it cannot be used and
  // the cast decides each time.
  if (*k.dynamic_type != dynamic_type) return cast(&c);  // a subclass with its parent's type
  // The cast still runs for a class known to implement the interface, because the resulting
  // pointer differs per object.
  return k.implements ? cast(&c) : nullptr;
}

void ComponentLists::List::join(Component& c) {
  void* as = probe(c);
  if (!as) return;
  members.push_back({&c, as});
  index.emplace(&c, as);
  joined = true;
}

bool ComponentLists::List::may_implement(const Component& c) const {
  const TypeKey key = c.type().key;
  if (key >= by_type.size()) return true;
  const Known& k = by_type[key];
  // Only a remembered no for exactly this class gives false; an unseen type or a differing
  // subclass gives true, and the caller must still look.
  return k.implements || k.dynamic_type == nullptr || *k.dynamic_type != typeid(c);
}

ComponentLists::List& ComponentLists::list(TypeKey interface_key, Cast cast, const std::vector<Component*>& existing) {
  if (List* l = find(interface_key)) return *l;
  if (interface_key >= lists_.size()) lists_.resize(interface_key + 1);
  lists_[interface_key] = std::make_unique<List>();
  List& l = *lists_[interface_key];
  l.cast = cast;
  // all_ can hold plain pointers because each List is owned through a unique_ptr and stays put
  // when lists_ grows.
  all_.push_back(&l);
  for (Component* c : existing) l.join(*c);
  return l;
}

void ComponentLists::added(Component& c) {
  for (List* l : all_) l->join(c);
}

void ComponentLists::removed(bool (*gone)(const Component*)) {
  for (List* l : all_) {
    if (l->members.empty()) continue;
    const auto leaves = [&](const Member& m) {
      if (!gone(m.component)) return false;
      l->index.erase(m.component);
      return true;
    };
    std::erase_if(l->members, leaves);
    // Removal leaves the others correctly ordered, so joined is not set and no new sort is forced.
    std::erase_if(l->tree, [&](const Member& m) { return gone(m.component); });  // keeps its order
  }
}

namespace {
// Where an object stands in the scene tree: its root's place among the roots, then its place
// among its parent's children at each level down.
void tree_path(const SceneObject& o, const std::vector<SceneObject*>& roots, std::vector<std::uint32_t>& out) {
  out.clear();
  const SceneObject* at = &o;
  while (const SceneObject* parent = at->parent()) {
    const auto& siblings = parent->transform().children();
    const auto it = std::find(siblings.begin(), siblings.end(), &at->transform());
    // Places are gathered from the object upwards, then reversed: child 3 of child 0 of root 1
    // pushes 3, 0, 1 and ends as 1, 0, 3.
    out.push_back(static_cast<std::uint32_t>(it - siblings.begin()));
    at = parent;
  }
  const auto it = std::find(roots.begin(), roots.end(), at);
  out.push_back(static_cast<std::uint32_t>(it - roots.begin()));
  std::reverse(out.begin(), out.end());
}
}  // namespace

const std::vector<ComponentLists::Member>& ComponentLists::in_tree_order(List& l,
                                                                         const std::vector<SceneObject*>& roots,
                                                                         std::uint64_t version) {
  if (!l.joined && l.sorted_at == version) return l.tree;
  struct Placed {
    std::vector<std::uint32_t> path;
    std::size_t joined;  // the member's place in joining order, for an object's components
    Member member;
  };
  std::vector<Placed> placed(l.members.size());
  const SceneObject* last = nullptr;
  for (std::size_t i = 0; i < l.members.size(); ++i) {
    const SceneObject& o = l.members[i].component->object();
    if (&o == last)
      placed[i].path = placed[i - 1].path;
    else
      tree_path(o, roots, placed[i].path);
    last = &o;
    placed[i].joined = i;
    placed[i].member = l.members[i];
  }
  // A path before another's, or a prefix of it (an ancestor), comes first.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.path != b.path) return a.path < b.path;
    // std::sort does not keep equal elements in order, so components of one object need this
    // tie-break.
    return a.joined < b.joined;
  });
  l.tree.clear();
  for (const Placed& p : placed) l.tree.push_back(p.member);
  l.sorted_at = version;
  l.joined = false;
  // The reference is to the list's own vector, which a later sort or removal changes, so callers
  // must not keep iterators across either.
  return l.tree;
}

}  // namespace bb
