#pragma once
// A template: a tree of objects with components and configured fields, read from a JSON file
// under assets/templates/. Instantiated through world.hpp.

#include <memory>
#include <string>

namespace bb {

class Template {
 public:
  ~Template();
  const std::string& path() const { return path_; }  // resource path, e.g. "Car/car3"
  const std::string& name() const;                   // name of the root object

  struct Data;
  const Data& data() const { return *data_; }
  Template(std::string path, std::unique_ptr<Data> data);

 private:
  std::string path_;
  std::unique_ptr<Data> data_;
};

}  // namespace bb
