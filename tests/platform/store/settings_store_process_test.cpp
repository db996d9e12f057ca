// The settings store shared with other, real processes: what a process killed with SIGKILL right
// after a write leaves behind, and two processes writing the same folder at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/store/settings_store.hpp"
#include "tests/platform/store/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
namespace {

using namespace std::chrono_literals;

const std::string kChild = BB_STORE_CHILD;

// Builds the child's whole argv: the program, the data folder, then the steps, which the child
// reads from argv[2] on.
std::vector<std::string> child_args(const test::TempDir& dir, std::vector<std::string> steps) {
  std::vector<std::string> args = {kChild, dir.str()};
  args.insert(args.end(), steps.begin(), steps.end());
  return args;
}

TEST(SettingsStoreCrash, WhatASetReturnedSurvivesSigkill) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // the child runs these, says "ready" and hangs
    std::function<void(const SettingsStore&)> check;
  };
  const std::vector<Case> cases = {
      {"single writes",
       {"int:pointmax=41", "float:slot0_0px=2.5", "string:name=vobu123", "int:pointmax=42"},
       [](const SettingsStore& s) {
         // The key was written twice, first 41 and then 42, so the later write must be the one
         // that survived.
         EXPECT_EQ(s.get_int("pointmax"), 42);
         EXPECT_EQ(s.get_float("slot0_0px"), 2.5f);
         EXPECT_EQ(s.get_string("name"), "vobu123");
       }},
      {"ended batch",
       {"begin", "int:slot0=2", "string:slot0_0name=Box", "string:slot0_1name=Gun", "end"},
       [](const SettingsStore& s) {
         EXPECT_EQ(s.get_int("slot0"), 2);
         EXPECT_EQ(s.get_string("slot0_1name"), "Gun");
       }},
      {"batch still open: all or nothing",
       {"int:slot0=1", "string:slot0_0name=Box", "begin", "int:slot0=3", "string:slot0_0name=Jet",
        "string:slot0_2name=Gun"},
       [](const SettingsStore& s) {
         // The values from before the open batch must be back: slot0 is 1, not the 3 written
         // inside it, and the key first set inside it is absent.
         EXPECT_EQ(s.get_int("slot0"), 1);
         EXPECT_EQ(s.get_string("slot0_0name"), "Box");
         EXPECT_FALSE(s.has_key("slot0_2name"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::vector<std::string> steps = c.steps;
    steps.push_back("ready");
    // Without this step main would return and destroy its batch and store in the normal way,
    // ending the open batch instead of cutting it off.
    steps.push_back("hang");
    test::ChildProcess child(kChild, child_args(dir, steps));
    // The child runs its steps in order, so this line arrives after every earlier set call has
    // returned. The kill therefore cannot land in the middle of one.
    ASSERT_EQ(child.read_line(20s), "ready");
    child.kill_now();
    const auto status = child.wait(20s);
    ASSERT_TRUE(status.has_value());
    // Shows that the signal ended the child. A child that exited by itself would have closed its
    // store first.
    ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);

    // Declared before the store so that it also captures what opening the store logs.
    LogCapture log;
    SettingsStore store(dir.path());
    EXPECT_TRUE(store.persistent());
    c.check(store);
    EXPECT_FALSE(log.contains_substring("not a valid database"));
  }
}

TEST(SettingsStoreSharing, TwoProcessesWritingAtOnceLoseNothingAndCorruptNothing) {
  constexpr int kWrites = 300;
  test::TempDir dir;
  const std::string many = ":" + std::to_string(kWrites);
  // The step becomes "many:a:300", which writes a0 to a299; the other child writes b0 to b299, so
  // no key is shared. Each child opens its store before it says "ready" and then blocks on stdin,
  // so the writing starts at nearly the same time.
  test::ChildProcess a(kChild, child_args(dir, {"ready", "wait", "many:a" + many}));
  test::ChildProcess b(kChild, child_args(dir, {"ready", "wait", "many:b" + many}));
  ASSERT_EQ(a.read_line(20s), "ready");
  ASSERT_EQ(b.read_line(20s), "ready");
  a.write_line("go");
  b.write_line("go");
  for (test::ChildProcess* child : {&a, &b}) {
    const auto status = child->wait(60s);
    ASSERT_TRUE(status.has_value()) << "a writer did not finish";
    // Exit code 0 also means that each value read back correctly right after its write and that no
    // error was logged.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "a writer saw a failed write";
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "settings.db").string().c_str(), &db), SQLITE_OK);
  // WAL mode is recorded in the database file, so this plain connection reports it without having
  // set it.
  for (auto [pragma, want] : {std::pair{"PRAGMA integrity_check", "ok"}, std::pair{"PRAGMA journal_mode", "wal"}}) {
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, pragma, -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), want) << pragma;
    sqlite3_finalize(check);
  }
  sqlite3_close(db);

  // The fallback -1 is never written, so a lost a0 reads as -1 and is not mistaken for its real
  // value 0.
  SettingsStore store(dir.path());
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < kWrites; ++i) EXPECT_EQ(store.get_int(prefix + std::to_string(i), -1), i) << prefix << i;
}

}  // namespace
}  // namespace bb
