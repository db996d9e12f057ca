// Reading templates and scenes from JSON files, checking them, and building objects from them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/engine_impl.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"
#include "platform/core/template_data.hpp"

namespace bb {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The keys an object node may hold. Checker::walk reports any other key as an error, so a key
// newly read in build_node must be added here too, or files using it are refused.
const char* const node_keys[] = {"name",     "tag",   "layer",      "active",   "position",
                                 "rotation", "scale", "components", "children", "template"};

// An empty parent adds no slash: "" and "car" give "car", then "car" and "wheel" give "car/wheel".
std::string join_path(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Deeper files are refused: checking and building walk the tree recursively, and no template or
// scene of the game comes near this.
constexpr int max_json_depth = 64;

// A type of its own, so that read_json can tell the depth limit from the library's parse errors
// and give it a separate message.
struct TooDeep {};

// Reads and parses a JSON file; an error message instead when it cannot.
bool read_json(const fs::path& file, json& out, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  // Runs during the parse, so a file that is too deep is abandoned by the throw before its whole
  // tree has been built. Returning true keeps the parsed value in the result.
  const json::parser_callback_t limit_depth = [](int depth, json::parse_event_t, json&) {
    if (depth > max_json_depth) throw TooDeep{};
    return true;
  };
  try {
    out = json::parse(in, limit_depth, true, /*ignore_comments=*/true);
  } catch (const TooDeep&) {
    error = str("nested deeper than ", max_json_depth, " levels");
    return false;
  } catch (const json::exception& e) {  // syntax, and numbers beyond a double (1e400)
    error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  return true;
}

// Checks one file's object tree and everything it names, collecting readable errors.
class Checker {
 public:
  Checker(Engine& engine, std::string file) : engine_(engine), file_(std::move(file)) {}

  // `roots` are the nodes object paths are resolved against: the template root's children (with
  // "." for the root itself), or a scene's root objects by name.
  void check_node(const json& node, const std::string& path, const std::vector<const json*>& roots,
                  bool roots_are_children_of_root) {
    // Only the address is kept, for path_exists to use during the walk, so the caller's vector
    // must outlive this call. Each call replaces the roots of the one before.
    roots_ = &roots;
    relative_to_root_ = roots_are_children_of_root;
    walk(node, path);
  }

  const std::vector<std::string>& errors() const { return errors_; }

  // The name and children a node stands for (a nested template contributes its own).
  std::string node_name(const json& node) {
    // A name on the node itself wins over the nested template's, just as build_node overrides the
    // name after building the template. A node with neither gives an empty string, which walk
    // shows as "?".
    if (node.contains("name") && node["name"].is_string()) return node["name"].get<std::string>();
    if (const Template* t = nested(node)) return t->name();
    return "";
  }
  std::vector<const json*> node_children(const json& node) {
    std::vector<const json*> out;
    // The nested template's children come first and the node's own after them, the order in which
    // build_node creates them. The recursion covers a template whose root is in turn a nested
    // template. The pointers refer into the JSON being checked or into templates the engine has
    // cached.
    if (const Template* t = nested(node)) out = node_children(t->data().root);
    if (node.contains("children") && node["children"].is_array())
      for (auto& c : node["children"]) out.push_back(&c);
    return out;
  }

 private:
  const Template* nested(const json& node) {
    if (!node.is_object() || !node.contains("template") || !node["template"].is_string()) return nullptr;
    // Loading also checks the nested file, with a Checker of its own that logs its errors under
    // that file's name. Here a failure of any kind shows only as null.
    return engine_.load_template(node["template"].get<std::string>());
  }

  void error(const std::string& object_path, const std::string& message) {
    errors_.push_back(file_ + ": object '" + object_path + "': " + message);
  }

  bool path_exists(const std::string& path) {
    // Follows the path one segment at a time through the JSON, since no objects exist yet. For
    // "body/wheel" it looks for "body" among the roots, makes that node's children the new level,
    // then looks for "wheel" there; a segment without a match ends the search with false.
    std::vector<const json*> level = *roots_;
    std::string_view rest = path;
    bool first = true;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string name(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      // "." counts as the root only as the first segment and only for templates. The level stays
      // at the root's children, so "." alone ends the loop and is accepted.
      if (name == "." && first && relative_to_root_) {
        first = false;
        continue;
      }
      first = false;
      const json* found = nullptr;
      for (const json* n : level)
        if (node_name(*n) == name) {
          found = n;
          break;
        }
      if (!found) return false;
      level = node_children(*found);
    }
    return true;
  }

  // Collects problems instead of stopping at the first, so one load reports as many as it can.
  // build_node reads the same keys without testing their types, so whatever it relies on has to be
  // tested here.
  void walk(const json& node, const std::string& parent_path) {
    if (!node.is_object()) {
      error(parent_path, "an object entry must be a JSON object");
      return;
    }
    const std::string name = node_name(node);
    const std::string path = join_path(parent_path, name.empty() ? "?" : name);
    for (auto& [key, value] : node.items()) {
      (void)value;
      // Without this a misspelt key such as "positon" would go unnoticed, because build_node looks
      // only for the keys it knows.
      if (std::find(std::begin(node_keys), std::end(node_keys), key) == std::end(node_keys))
        error(path, "unknown key '" + key + "'");
    }
    // A nested template may leave out "name" and keep its own; any other node must have one, as
    // build_node reads it unconditionally.
    if (node.contains("template")) {
      if (!node["template"].is_string())
        error(path, "field 'template': expected a template path");
      else if (!nested(node))
        error(path, "field 'template': no template named '" + node["template"].get<std::string>() + "'");
    } else if (!node.contains("name") || !node["name"].is_string()) {
      error(path, "field 'name': expected a string");
    }
    if (node.contains("tag") && !node["tag"].is_string()) error(path, "field 'tag': expected a string");
    if (node.contains("active") && !node["active"].is_boolean()) error(path, "field 'active': expected true or false");
    if (node.contains("layer")) {
      const json& l = node["layer"];
      // The string test has to come first: get<std::string> throws on any other JSON type. A
      // negative index means the layer name is unknown.
      if (!l.is_string() || engine_.layer_index(l.get<std::string>()) < 0)
        error(path, "field 'layer': expected a layer name from layers.json");
    }
    check_value(node, "position", path, [](const FieldSource& s) {
      Vec3 v;
      return s.read(v);
    });
    check_value(node, "rotation", path, [](const FieldSource& s) {
      Quat q;
      return s.read(q);
    });
    // Scale may be one number for all axes or a vector, so the vector read is tried only when the
    // number read fails.
    check_value(node, "scale", path, [](const FieldSource& s) {
      float f;
      Vec3 v;
      return s.read(f) || s.read(v);
    });
    if (node.contains("components")) {
      if (!node["components"].is_array())
        error(path, "field 'components': expected a list");
      else
        for (auto& c : node["components"]) check_component(c, path);
    }
    if (node.contains("children")) {
      if (!node["children"].is_array())
        error(path, "field 'children': expected a list");
      else
        for (auto& c : node["children"]) walk(c, path);
    }
  }

  template <class F>
  void check_value(const json& node, const char* key, const std::string& path, F read) {
    if (!node.contains(key)) return;
    FieldSource::Context ctx;
    ctx.validating = true;
    // The value goes through the same FieldSource reads that build_node uses, into a variable that
    // is thrown away; only success or the message left in the context matters.
    if (!read(FieldSource(&node[key], &ctx))) error(path, std::string("field '") + key + "': " + ctx.error);
  }

  void check_component(const json& entry, const std::string& path) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      error(path, "a component entry needs a \"type\"");
      return;
    }
    const std::string type_name = entry["type"].get<std::string>();
    const ComponentType* type = find_component_type(type_name);
    // A type can be registered without a make function. It is refused here because build_node
    // calls make without looking.
    if (!type || !type->make) {
      error(path, "no component type named '" + type_name + "'");
      return;
    }
    // A throwaway component that is never attached to an object. Setting the fields on it runs the
    // setters that the real build will use, so the check accepts the value types they accept.
    auto scratch = type->make();
    for (auto& [key, value] : entry.items()) {
      if (key == "type") continue;
      // "enabled" is not looked up in the type's field table; build_node passes it to set_enabled,
      // so it needs its own test in both places.
      if (key == "enabled") {
        if (!value.is_boolean()) error(path, "field '" + type_name + ".enabled': expected true or false");
        continue;
      }
      const FieldInfo* f = type->field(key);
      if (!f) {
        error(path, "field '" + type_name + "." + key + "': no such field");
        continue;
      }
      FieldSource::Context ctx;
      ctx.validating = true;
      // Lets an object reference be checked against the JSON tree, as there is no built object to
      // point it at during validation.
      ctx.path_exists = [this](const std::string& p) { return path_exists(p); };
      if (!f->set(*scratch, FieldSource(&value, &ctx)))
        error(path, "field '" + type_name + "." + key + "': " + ctx.error);
    }
  }

  Engine& engine_;
  std::string file_;
  std::vector<std::string> errors_;
  const std::vector<const json*>* roots_ = nullptr;
  bool relative_to_root_ = true;
};

}  // namespace

bool valid_resource_path(std::string_view path) {
  // Accepts relative paths such as "Car/car3" made of plain segments. Refusing empty segments
  // rules out a leading, trailing or doubled slash, and refusing "." and ".." keeps a path from
  // climbing out of the folder it is joined to. Backslashes and colons fail the character test.
  if (path.empty() || path.size() > 200) return false;
  std::size_t start = 0;
  // The bound includes size() so that a trailing slash is caught: for "a/" the second round starts
  // at 2, equal to the size, finds an empty segment and returns false.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view seg = path.substr(start,
                                             slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    for (char c : seg) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == ' ' || c == '.';
      if (!ok) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// ---- Template ----

Template::Template(std::string path, std::unique_ptr<Data> data) : path_(std::move(path)), data_(std::move(data)) {}
Template::~Template() = default;

const std::string& Template::name() const {
  // Static, because the function returns a reference, which must stay valid when the root has no
  // name of its own.
  static const std::string empty;
  auto it = data_->root.find("name");
  if (it != data_->root.end() && it->is_string()) return it->get_ref<const std::string&>();
  return empty;
}

bool Engine::template_exists(std::string_view path) const {
  if (!valid_resource_path(path)) return false;
  // Looks only for the file. Its content is not read, so load_template can still return null for a
  // path that exists.
  return fs::is_regular_file(fs::path(options_.assets_dir) / "templates" / (std::string(path) + ".json"));
}

const Template* Engine::load_template(std::string_view path) {
  // A cached null counts as a hit, so a template that failed once is neither read nor logged
  // again.
  if (auto it = impl_->templates.find(path); it != impl_->templates.end()) return it->second.get();
  const std::string key(path);
  // Holds the templates being checked further up the call stack. If A nests B and B nests A, the
  // second request for A finds it here and gets null, which makes B fail and then A. Without this
  // the two would load each other without end.
  if (std::find(impl_->loading.begin(), impl_->loading.end(), key) != impl_->loading.end()) {
    log_error("Template '" + key + "' includes itself");
    return nullptr;
  }
  std::unique_ptr<Template> result;
  if (!valid_resource_path(path)) {
    log_error("Not a template path: '" + key + "'");
  } else {
    const fs::path file = fs::path(options_.assets_dir) / "templates" / (key + ".json");
    auto data = std::make_unique<Template::Data>();
    data->file = file.string();
    std::string error;
    if (!fs::exists(file)) {
      log_error("No template named '" + key + "'");
    } else if (!read_json(file, data->root, error)) {
      log_error(data->file + ": " + error);
    } else {
      // Pushed before node_children, since that call can already load nested templates. The
      // matching pop must follow the check on the same path, or later loads of this template would
      // be taken for a cycle.
      impl_->loading.push_back(key);
      Checker checker(*this, data->file);
      std::vector<const json*> roots;
      roots.push_back(&data->root);
      // Paths inside a template are relative to its root: "." is the root, "a/b" a descendant.
      std::vector<const json*> children = checker.node_children(data->root);
      checker.check_node(data->root, "", children, true);
      impl_->loading.pop_back();
      for (const std::string& e : checker.errors()) log_error(e);
      // One error refuses the whole template, and that is what lets build_node skip its own tests.
      // The data is moved only now, after the checker has finished with its pointers into it.
      if (checker.errors().empty()) result = std::make_unique<Template>(key, std::move(data));
    }
  }
  const Template* raw = result.get();
  // Stored even when null, to remember the failure. The raw pointer was taken beforehand because
  // the move empties `result`.
  impl_->templates.emplace(key, std::move(result));
  return raw;
}

const Template* Engine::load_scene_object(std::string_view scene, std::string_view name) {
  // Cached apart from the templates, under a joined key: scene "town" and object "car" give
  // "town/car".
  const std::string key = std::string(scene) + "/" + std::string(name);
  if (auto it = impl_->scene_objects.find(key); it != impl_->scene_objects.end()) return it->second.get();
  std::unique_ptr<Template> result;
  const fs::path file = fs::path(options_.assets_dir) / "scenes" / (std::string(scene) + ".json");
  json doc;
  std::string error;
  if (!valid_resource_path(scene)) {
    log_error("Not a scene name: '" + std::string(scene) + "'");
  } else if (!fs::exists(file)) {
    log_error("No scene named '" + std::string(scene) + "'");
  } else if (!read_json(file, doc, error)) {
    log_error(file.string() + ": " + error);
  } else {
    const json* found = nullptr;
    if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array())
      for (const json& n : doc["objects"])
        if (n.is_object() && n.contains("name") && n["name"] == name) found = &n;
    if (!found) {
      log_error(file.string() + ": no root object named '" + std::string(name) + "'");
    } else {
      auto data = std::make_unique<Template::Data>();
      data->file = file.string();
      // Copied out, because `doc` is gone when the function returns while the Template stays in
      // the cache.
      data->root = *found;
      Checker checker(*this, data->file);
      std::vector<const json*> children = checker.node_children(data->root);
      // Checked like a template, so references must be relative to this object; a path that starts
      // at another root of the scene is reported as an error.
      checker.check_node(data->root, "", children, true);
      for (const std::string& e : checker.errors()) log_error(e);
      if (checker.errors().empty()) result = std::make_unique<Template>(key, std::move(data));
    }
  }
  const Template* raw = result.get();
  impl_->scene_objects.emplace(key, std::move(result));
  return raw;
}

// ---- Building objects ----

void Engine::link_while_building(SceneObject& child, SceneObject* parent) {
  // Without a parent the object stays among the scene roots. Otherwise it leaves roots_ and both
  // ends of the link are set, so it is listed in one place only. Its local position is not touched
  // and keeps the meaning it has in the file.
  if (!parent) return;
  std::erase(roots_, &child);
  child.transform_.parent_ = &parent->transform_;
  parent->transform_.children_.push_back(&child.transform_);
}

SceneObject& Engine::build_node(const void* node_ptr, SceneObject* parent, FieldSource::Context& ctx,
                                const std::string& parent_path, std::vector<DeferredRoot>& nested) {
  // Must point to a JSON node that has passed Checker: missing names, wrong types and unknown
  // components are not tested again here. Flags and links are written directly, so callers have to
  // refresh the hierarchy state, resolve the references and wake the components afterwards, in
  // that order.
  const json& node = *static_cast<const json*>(node_ptr);
  SceneObject* o = nullptr;
  std::string name;
  if (node.contains("template")) {
    // A nested template: built with its own reference context, then overridden here.
    const Template* t = load_template(node["template"].get<std::string>());
    // Kept as a local until the nested build returns, because that build may itself append to
    // `nested` and move its elements, which would invalidate a reference to ctx inside the vector.
    DeferredRoot inner;
    inner.file = t->data().file;
    o = &build_node(&t->data().root, parent, inner.ctx, parent_path, nested);
    inner.root = o;
    nested.push_back(std::move(inner));
  } else {
    o = &create_object(node["name"].get<std::string>());
    link_while_building(*o, parent);
  }
  // From here on the node's keys apply to a nested template's root as well. Only keys that are
  // present override; the rest keep the template's values.
  if (node.contains("name")) o->name_ = node["name"].get<std::string>();
  const std::string path = join_path(parent_path, o->name_);
  if (node.contains("tag")) o->tag_ = node["tag"].get<std::string>();
  if (node.contains("layer")) o->layer_ = layer_index(node["layer"].get<std::string>());
  // Set directly, so no activation is reported while the tree is incomplete.
  if (node.contains("active")) o->active_ = node["active"].get<bool>();
  FieldSource::Context scratch;
  Transform& t = o->transform_;
  if (node.contains("position")) FieldSource(&node["position"], &scratch).read(t.local_position_);
  if (node.contains("rotation")) FieldSource(&node["rotation"], &scratch).read(t.local_rotation_);
  if (node.contains("scale")) {
    // A single number 2 becomes the scale (2, 2, 2); a list fails this first read and is read as a
    // vector below.
    float f;
    if (FieldSource(&node["scale"], &scratch).read(f))
      t.local_scale_ = Vec3(f);
    else
      FieldSource(&node["scale"], &scratch).read(t.local_scale_);
  }
  if (node.contains("components")) {
    for (auto& entry : node["components"]) {
      const ComponentType* type = find_component_type(entry["type"].get<std::string>());
      auto c = type->make();
      Component& comp = *c;
      o->attach_component(std::move(c));
      for (auto& [key, value] : entry.items()) {
        if (key == "type") continue;
        if (key == "enabled") {
          comp.set_enabled(value.get<bool>());
          continue;
        }
        // Set before each field so that a message can name its place, for instance "car/wheel:
        // T.f". These fields use the outer context even on a nested template's root, so their
        // references resolve against the outer tree.
        ctx.where = path + ": " + type->name + "." + key;
        type->field(key)->set(comp, FieldSource(&value, &ctx));
      }
    }
  }
  if (node.contains("children"))
    for (auto& child : node["children"]) build_node(&child, o, ctx, path, nested);
  return *o;
}

namespace {

// Resolves the object references collected while building. `root` is the template instance root
// (paths relative to it), or null for a scene (the first segment names a scene root).
void resolve_references(Engine& engine, SceneObject* root, const std::vector<SceneObject*>& scene_roots,
                        FieldSource::Context& ctx, const std::string& file) {
  // Runs once the whole tree exists, so a reference may point to an object built later than the
  // one holding it.
  for (auto& d : ctx.deferred) {
    SceneObject* target = nullptr;
    if (root) {
      if (d.path == ".")
        target = root;
      else if (Transform* t = root->transform().find(d.path))
        target = &t->object();
    } else {
      // In a scene "car/body/door" splits into the root "car" and the rest "body/door", which is
      // searched below it. If several roots share the name, the next one is tried until one has
      // the path.
      const std::size_t slash = d.path.find('/');
      const std::string first = d.path.substr(0, slash);
      for (SceneObject* r : scene_roots)
        if (r->name() == first) {
          if (slash == std::string::npos)
            target = r;
          else if (Transform* t = r->transform().find(d.path.substr(slash + 1)))
            target = &t->object();
          if (target) break;
        }
    }
    if (!target) log_error(file + ": " + d.where + ": no object at path '" + d.path + "'");
    // Delivered even when nothing was found; the field's setter then receives null.
    d.deliver(target);
  }
  ctx.deferred.clear();
  (void)engine;
}

}  // namespace

SceneObject& Engine::instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent) {
  // While this is above zero, wake_built postpones waking. `first` marks where this instance's
  // components begin in the built list.
  ++impl_->building;
  const std::size_t first = impl_->built.size();
  FieldSource::Context ctx;
  std::vector<DeferredRoot> nested;
  SceneObject& root = build_node(&t.data().root, nullptr, ctx, "", nested);
  root.refresh_active_in_hierarchy();  // flags were set directly while building
  resolve_references(*this, &root, {}, ctx, t.data().file);
  // Each nested template resolves against its own root, so its internal paths work wherever it is
  // placed.
  for (auto& n : nested) resolve_references(*this, n.root, {}, n.ctx, n.file);
  // Replaces the position and rotation from the template's root, while its scale stays. This
  // happens before set_parent, so the given values are world values, and before waking, so
  // components wake in their final place.
  root.transform_.local_position_ = position;
  root.transform_.local_rotation_ = glm::normalize(rotation);
  if (parent) root.transform_.set_parent(parent, true);  // placed in the world, then attached
  --impl_->building;
  wake_built(first);
  return root;
}

void Engine::wake_built(std::size_t first) {
  // Takes the components from `first` on and shortens the list before any callback runs, so that a
  // callback which instantiates something starts from a clear tail.
  std::vector<Component*> mine(impl_->built.begin() + static_cast<std::ptrdiff_t>(first), impl_->built.end());
  impl_->built.resize(first);
  // An enclosing build is still running, so the components go back for it to wake. If it started
  // at 0 with 3 components and the inner one added 2 from index 3, the list returns to 5 and the
  // outer call wakes all 5.
  if (impl_->building > 0) {
    impl_->built.insert(impl_->built.end(), mine.begin(), mine.end());
    return;
  }
  for (Component* c : mine)
    if (c->object().active_in_hierarchy()) on_activation(*c, true);
}

bool Engine::scene_exists(std::string_view name) const {
  return valid_resource_path(name) &&
         fs::is_regular_file(fs::path(options_.assets_dir) / "scenes" / (std::string(name) + ".json"));
}

bool Engine::load_scene_now(std::string_view name) {
  const std::string key(name);
  if (!valid_resource_path(name)) {
    log_error("Not a scene name: '" + key + "'");
    return false;
  }
  const fs::path file = fs::path(options_.assets_dir) / "scenes" / (key + ".json");
  json doc;
  std::string error;
  if (!fs::exists(file)) {
    log_error("No scene named '" + key + "'");
    return false;
  }
  if (!read_json(file, doc, error)) {
    log_error(file.string() + ": " + error);
    return false;
  }
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    log_error(file.string() + ": a scene file holds {\"objects\": [...]}");
    return false;
  }
  // Everything is read and checked before the current scene is touched, so a load that returns
  // false leaves it running as it was.
  Checker checker(*this, file.string());
  std::vector<const json*> roots;
  for (auto& n : doc["objects"]) roots.push_back(&n);
  // Each root is checked against all of them, because references in a scene may cross from one
  // root to another.
  for (auto& n : doc["objects"]) checker.check_node(n, "", roots, false);
  if (!checker.errors().empty()) {
    for (const std::string& e : checker.errors()) log_error(e);
    return false;
  }

  // The old scene goes (its destruction callbacks run now), then the new one is built. What
  // those callbacks make (a destroyed block's debris, say) belongs to the old scene and goes too;
  // a few rounds, so that callbacks that keep making things cannot hold the load up.
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    // Walks a copy, since roots_ can change during the loop. If round one removes three blocks
    // whose callbacks make two pieces of debris, round two removes those and round three finds
    // nothing and stops.
    for (SceneObject* r : std::vector<SceneObject*>(roots_))
      if (!r->keep_across_scenes_ && !r->destroy_pending()) {
        mark_destroyed(*r);
        any = true;
      }
    if (!any) break;
    remove_destroyed();
  }

  ++impl_->building;
  const std::size_t first = impl_->built.size();
  FieldSource::Context ctx;
  std::vector<DeferredRoot> nested;
  std::vector<SceneObject*> scene_roots;
  // All roots are built before any reference is resolved, as one may name a root further down the
  // file.
  for (auto& n : doc["objects"]) scene_roots.push_back(&build_node(&n, nullptr, ctx, "", nested));
  for (SceneObject* r : scene_roots) r->refresh_active_in_hierarchy();  // flags set directly
  resolve_references(*this, nullptr, scene_roots, ctx, file.string());
  for (auto& n : nested) resolve_references(*this, n.root, {}, n.ctx, n.file);
  // Has to come before wake_built, which would otherwise put the components back and wake none.
  // The scene name is set in between, so callbacks already see the new one.
  --impl_->building;
  scene_name_ = key;
  wake_built(first);
  return true;
}

}  // namespace bb
