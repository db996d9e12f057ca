// A separate process that uses a settings store, driven by the process tests. Usage:
//   bb_store_child DATA_DIR STEP...
// Steps, run in order:
//   int:KEY=VALUE  float:KEY=VALUE  string:KEY=VALUE   set a value
//   begin  end                                       start / end a batch
//   ready                                            write "ready" to stdout
//   wait                                             read one line from stdin
//   hang                                             sleep until killed
//   many:PREFIX:N   set PREFIX<i> = i for i < N, checking each read back at once
// Exits 0 when every step worked and nothing was logged at error level, 1 otherwise.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "platform/core/log.hpp"
#include "platform/store/settings_store.hpp"

namespace {

void say(const char* line) {
  std::string text = std::string(line) + "\n";
  if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  bb::LogCapture log;
  bb::SettingsStore store(argv[1]);
  std::optional<bb::SettingsStore::Batch> batch;
  bool ok = store.persistent();

  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    const auto colon = step.find(':');
    const std::string kind = step.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : step.substr(colon + 1);
    const auto eq = rest.find('=');
    const std::string key = rest.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : rest.substr(eq + 1);

    if (kind == "int") {
      store.set_int(key, std::stoi(value));
    } else if (kind == "float") {
      store.set_float(key, std::stof(value));
    } else if (kind == "string") {
      store.set_string(key, value);
    } else if (kind == "begin") {
      batch.emplace(store);
    } else if (kind == "end") {
      batch.reset();
    } else if (kind == "ready") {
      say("ready");
    } else if (kind == "wait") {
      std::string line;
      std::getline(std::cin, line);
    } else if (kind == "hang") {
      for (;;) pause();
    } else if (kind == "many") {
      const auto second = rest.find(':');
      const std::string prefix = rest.substr(0, second);
      const int count = std::stoi(rest.substr(second + 1));
      for (int n = 0; n < count; ++n) {
        const std::string k = prefix + std::to_string(n);
        store.set_int(k, n);
        if (store.get_int(k, -1) != n) ok = false;
      }
    } else {
      return 1;
    }
  }
  for (const auto& line : log.lines())
    if (line.level == bb::LogLevel::error) ok = false;
  return ok ? 0 : 1;
}
