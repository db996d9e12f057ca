#pragma once
// Internal to the core: the parsed form of template and scene files, and the state of one
// instantiation or validation pass. Not part of the core's public face.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component_type.hpp"
#include "platform/core/template.hpp"

namespace bb {

struct Template::Data {
  nlohmann::json root;  // the root object node
  std::string file;     // file it came from, for error messages
};

struct FieldSource::Context {
  struct Deferred {
    std::string path;
    std::function<void(SceneObject*)> deliver;
    std::string where;  // "file: object 'a/b': field 'T.f'" for error messages
  };
  std::string where;                                    // location of the value being read
  mutable std::string error;                            // first failure message of the current read
  std::vector<Deferred> deferred;                       // object references to resolve after the build
  bool validating = false;                              // only checking types; references are checked by path
  std::function<bool(const std::string&)> path_exists;  // used while validating
};

}  // namespace bb
