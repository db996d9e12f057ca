// The settings store on a real SQLite file in a fresh folder: values of each type, defaults and
// type mismatches, delete, persistence across reopening, odd keys, batches, the thread's current
// store, and recovery from an invalid file or an unusable folder.

#include "platform/store/settings_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using Value = std::variant<std::int32_t, float, std::string>;

// Exercises a settings store from outside: values go in through its setters and are checked
// through the same store, through a second store on the same folder, or by looking at the files
// left on disk. A Value carries an integer, a float or text, so one table can mix them, and the
// type it holds picks the setter and the getter. Where a test reopens a folder, the first store is
// closed before the next one opens, so what is read comes from the file. A LogCapture is made
// before the calls whose messages it is to hold.
void set(SettingsStore& s, const std::string& key, const Value& v) {
  if (auto i = std::get_if<std::int32_t>(&v)) s.set_int(key, *i);
  if (auto f = std::get_if<float>(&v)) s.set_float(key, *f);
  if (auto t = std::get_if<std::string>(&v)) s.set_string(key, *t);
}

// Reads key as the type of `like`; floats compare by bit pattern (NaN as any NaN).
::testing::AssertionResult reads_as(const SettingsStore& s, const std::string& key, const Value& want) {
  // The getters are called without a fallback, so an absent key would pass for 0, 0.0 or empty
  // text. That is why has_key is checked beside this after reopening.
  if (auto i = std::get_if<std::int32_t>(&want)) {
    if (s.get_int(key) == *i) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << " read " << s.get_int(key) << ", want " << *i;
  }
  if (auto f = std::get_if<float>(&want)) {
    const float got = s.get_float(key);
    // A plain == would take -0.0 for 0.0, and would fail for NaN, which equals nothing, not even
    // itself.
    if ((std::isnan(*f) && std::isnan(got)) || std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(*f))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << " read " << got << ", want " << *f;
  }
  const auto& t = std::get<std::string>(want);
  if (s.get_string(key) == t) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << key << " read \"" << s.get_string(key) << "\", want \"" << t << "\"";
}

// The same words logged at a lower level do not count.
bool logged_error(const LogCapture& log, std::string_view text) {
  for (const auto& line : log.lines())
    if (line.level == LogLevel::error && line.text.find(text) != std::string::npos) return true;
  return false;
}

bool any_error(const LogCapture& log) {
  for (const auto& line : log.lines())
    if (line.level == LogLevel::error) return true;
  return false;
}

// Looks in dir itself, not in its subfolders. The iterator throws when dir is not a folder it can
// read, so callers must make sure of that first.
std::vector<fs::path> corrupt_copies(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("settings.db.corrupt-")) found.push_back(e.path());
  return found;
}

// Binary mode keeps the bytes as they are, so two results can be compared. A file that cannot be
// opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. Empty bytes still create it, with length 0, which the empty-file test
// needs.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(SettingsStoreValues, EachTypeReadsBackExactlyAfterReopening) {
  // The first of each pair is both the key and the description of the case. The s suffix matters
  // for "a\0b": without it the text would end at the a.
  const std::vector<std::pair<std::string, Value>> cases = {
      {"zero", std::int32_t{0}},
      {"minus one", std::int32_t{-1}},
      {"int max", std::numeric_limits<std::int32_t>::max()},
      {"int min", std::numeric_limits<std::int32_t>::min()},
      {"half", 0.5f},
      {"tenth", 0.1f},  // not exact in binary: must not drift through a double and back
      {"negative", -1234.25f},
      {"float max", std::numeric_limits<float>::max()},
      {"denormal", std::numeric_limits<float>::denorm_min()},
      {"minus zero", -0.0f},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
      {"empty text", ""s},
      {"name", "vobu123"s},
      {"unicode", "ロボット 🤖 ключ"s},
      {"embedded nul", "a\0b"s},
      {"number text", "42"s},
      {"long text", std::string(100000, 'x')},
  };
  test::TempDir dir;
  {
    SettingsStore store(dir.path());
    ASSERT_TRUE(store.persistent());
    for (const auto& [key, value] : cases) set(store, key, value);
    // A separate loop after the last write, so that a write which disturbed an earlier key shows
    // up.
    for (const auto& [key, value] : cases) EXPECT_TRUE(reads_as(store, key, value)) << "before reopening";
  }
  SettingsStore reopened(dir.path());
  for (const auto& [key, value] : cases) {
    EXPECT_TRUE(reopened.has_key(key)) << key;
    EXPECT_TRUE(reads_as(reopened, key, value)) << "after reopening";
  }
}

TEST(SettingsStoreValues, AbsentKeysReadAsDefaultsOrTheGivenFallback) {
  test::TempDir dir;
  SettingsStore store(dir.path());
  EXPECT_FALSE(store.has_key("server"));
  EXPECT_EQ(store.get_int("pointmax"), 0);
  EXPECT_EQ(store.get_float("slot0_0px"), 0.0f);
  EXPECT_EQ(store.get_string("name"), "");
  EXPECT_EQ(store.get_int("pointmax", 7), 7);
  EXPECT_EQ(store.get_float("slot0_0px", 1.5f), 1.5f);
  EXPECT_EQ(store.get_string("server", "eu"), "eu");
}

TEST(SettingsStoreValues, AValueReadAsAnotherTypeReadsAsAbsent) {
  // 2.5 and the text "42" could both be turned into an integer, so getting the fallback -9 for
  // them shows that the store does not convert.
  const std::vector<Value> stored = {std::int32_t{5}, 2.5f, "42"s};
  test::TempDir dir;
  SettingsStore store(dir.path());
  for (const Value& v : stored) {
    SCOPED_TRACE(v.index());
    set(store, "k", v);
    EXPECT_TRUE(store.has_key("k"));
    // index() follows the order of types in Value: 0 integer, 1 float, 2 text. The getter of the
    // stored type is left out here and checked by reads_as below.
    if (v.index() != 0) {
      EXPECT_EQ(store.get_int("k", -9), -9);
    }
    if (v.index() != 1) {
      EXPECT_EQ(store.get_float("k", -9.0f), -9.0f);
    }
    if (v.index() != 2) {
      EXPECT_EQ(store.get_string("k", "none"), "none");
    }
    EXPECT_TRUE(reads_as(store, "k", v));  // the last write decides the type
  }
}

TEST(SettingsStoreValues, DeleteRemovesOnlyThatKeyAndLasts) {
  test::TempDir dir;
  {
    SettingsStore store(dir.path());
    store.set_int("exp", 3);
    store.set_float("slot0_0px", 1.0f);
    store.set_string("name", "vobu500");
    store.delete_key("exp");
    store.delete_key("name");
    // Deleting a key that does not exist is allowed and must leave slot0_0px alone.
    store.delete_key("never set");
    EXPECT_FALSE(store.has_key("exp"));
    EXPECT_EQ(store.get_int("exp"), 0);
  }
  SettingsStore reopened(dir.path());
  EXPECT_FALSE(reopened.has_key("exp"));
  EXPECT_FALSE(reopened.has_key("name"));
  EXPECT_EQ(reopened.get_float("slot0_0px"), 1.0f);
}

TEST(SettingsStoreValues, OddKeysAndValuesAreStoredVerbatimAndKeptApart) {
  // A looser match would mix some of these up: % and _ are wildcards in SQL LIKE and * is one in
  // GLOB, Case and case differ by one capital, and slot0_1name and slot0_10name by one digit.
  const std::vector<std::string> keys = {
      "it's",
      "say \"hi\"",
      "a;b",
      "x'); DROP TABLE settings; --",
      "?1",
      "ключ",
      "ロボ🤖",
      "",
      " padded ",
      "tab\tnew\nline",
      "%",
      "_",
      "*",
      "slot0_1name",
      "slot0_10name",
      "Case",
      "case",
      "nul\0byte"s,
      "nul",
  };
  test::TempDir dir;
  {
    SettingsStore store(dir.path());
    // The value contains its key, so if two keys shared a row, one of them would read back the
    // other's text.
    for (const std::string& k : keys) store.set_string(k, "value of " + k);
  }
  SettingsStore reopened(dir.path());
  for (const std::string& k : keys) EXPECT_EQ(reopened.get_string(k), "value of " + k) << k;
  // This key is "nul" plus a zero byte, four bytes in all, and was never set. If keys were cut at
  // the zero byte, the stored "nul" would answer for it.
  EXPECT_FALSE(reopened.has_key("nul\0"s));
  EXPECT_FALSE(reopened.has_key("CASE"));
}

TEST(SettingsStoreBatch, CommitsOnceWhenTheOutermostBatchEnds) {
  test::TempDir dir;
  SettingsStore store(dir.path());
  SettingsStore other(dir.path());  // sees only what is committed, like another process
  {
    SettingsStore::Batch outer(store);
    {
      SettingsStore::Batch inner(store);
      store.set_int("slot0", 2);
    }
    // The inner batch has ended here but must not have committed: other still sees neither key
    // below, because outer is open.
    store.set_string("slot0_0name", "Box");
    EXPECT_EQ(store.get_int("slot0"), 2);  // the batch sees its own writes
    EXPECT_FALSE(other.has_key("slot0"));
    EXPECT_FALSE(other.has_key("slot0_0name"));
  }
  // outer has ended, so both writes have become visible to the second connection.
  EXPECT_EQ(other.get_int("slot0"), 2);
  EXPECT_EQ(other.get_string("slot0_0name"), "Box");
}

TEST(SettingsStoreCurrent, EachThreadReachesItsOwnStore) {
  test::TempDir dir_a, dir_b;
  Engine main_engine(EngineOptions{BB_ASSETS_DIR, dir_a.str(), 1});
  // Declared after its engine, here and in the thread, so the store is destroyed before the
  // engine.
  SettingsStore main_store(dir_a.path());
  std::thread other([&] {
    Engine own_engine(EngineOptions{BB_ASSETS_DIR, dir_b.str(), 1});
    SettingsStore own(dir_b.path());
    settings().set_string("who", "other thread");
    EXPECT_EQ(&settings(), &own);
  });
  // Joining first means that the other thread's store is closed before dir_b is opened again
  // below, and that the two threads do not write at the same time.
  other.join();
  settings().set_string("who", "main thread");
  EXPECT_EQ(&settings(), &main_store);
  EXPECT_EQ(main_store.get_string("who"), "main thread");
  EXPECT_EQ(SettingsStore(dir_b.path()).get_string("who"), "other thread");
}

TEST(SettingsStoreCurrent, AnEngineOwnsTheStoreAndClosesItWhenItEnds) {
  test::TempDir dir;
  {
    Engine engine(EngineOptions{BB_ASSETS_DIR, dir.str(), 1});
    // The engine takes over the unique_ptr, so this reference must not be used after the engine's
    // block ends.
    SettingsStore& store = engine.attach(std::make_unique<SettingsStore>(dir.path()));
    EXPECT_EQ(&settings(), &store);
    settings().set_int("exp", 2);
    engine.frame(0.02f);
  }
  SettingsStore reopened(dir.path());
  EXPECT_EQ(reopened.get_int("exp"), 2);
}

TEST(SettingsStoreFolder, AMissingFolderIsCreated) {
  test::TempDir dir;
  // None of these three folders exists yet, so the store has to create the whole chain.
  const fs::path data = dir.path() / "a" / "b" / "boxbots";
  {
    SettingsStore store(data);
    EXPECT_TRUE(store.persistent());
    store.set_int("ads", 1);
  }
  EXPECT_TRUE(fs::is_regular_file(data / "settings.db"));
  EXPECT_EQ(SettingsStore(data).get_int("ads"), 1);
}

// Folders where no file can be opened: the store still works for this run, in memory, and
// nothing already on disk is touched.
TEST(SettingsStoreFolder, AnUnusableFolderGivesAWorkingInMemoryStore) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& root);
    // Relative to the root that prepare gets. With "data/boxbots" the parent is a plain file, so
    // the folder itself cannot be created.
    const char* data_dir;
  };
  const Case cases[] = {
      {"folder is a file", [](const fs::path& r) { write_file(r / "data", "x"); }, "data"},
      {"parent is a file", [](const fs::path& r) { write_file(r / "data", "x"); }, "data/boxbots"},
      {"store file is a folder", [](const fs::path& r) { fs::create_directories(r / "data/settings.db"); }, "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    c.prepare(dir.path());
    // Made before the store, because the error is logged while the store opens.
    LogCapture log;
    SettingsStore store(dir.path() / c.data_dir);
    EXPECT_FALSE(store.persistent());
    EXPECT_TRUE(any_error(log));
    store.set_int("pointmax", 4);
    store.set_string("name", "vobu101");
    EXPECT_EQ(store.get_int("pointmax"), 4);
    EXPECT_EQ(store.get_string("name"), "vobu101");
    // Holds for the last case alone. In the other two data is a plain file, and listing it would
    // throw.
    if (fs::is_directory(dir.path() / "data")) {
      EXPECT_TRUE(corrupt_copies(dir.path() / "data").empty());
    }
  }
}

TEST(SettingsStoreFolder, AStoreThatCannotBeWrittenIsStillReadAndSaysSo) {
  struct Case {
    const char* name;
    void (*block_writes)(const fs::path& data);
    bool needs_non_root;  // permissions do not stop root
  };
  const Case cases[] = {
      // SQLite cannot make the files it writes beside the store: as on a read-only folder.
      {"log files cannot be made",
       [](const fs::path& d) {
         // Folders take the names of SQLite's write-ahead log and shared-memory files, so it
         // cannot create them. This stops root as well, so the case needs no special user.
         fs::create_directories(d / "settings.db-wal");
         fs::create_directories(d / "settings.db-shm");
       },
       false},
      {"read-only folder",
       [](const fs::path& d) {
         fs::permissions(d / "settings.db", fs::perms::owner_read);
         // Read and execute still let the file be found and opened, but without write permission
         // nothing can be created beside it.
         fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_non_root && geteuid() == 0) {
      // GTEST_SKIP would return from the whole test; printing and going on keeps the other cases
      // running.
      std::printf("skipped case '%s': permissions do not apply to root\n", c.name);
      continue;
    }
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    {
      SettingsStore store(data);
      store.set_string("name", "vobu555");
      store.set_int("slot0", 2);
    }
    // The store that filled the file must be closed by now: while it is open, its own log files
    // could already hold the names that the first case needs.
    c.block_writes(data);
    LogCapture log;
    {
      SettingsStore store(data);
      EXPECT_EQ(store.get_string("name"), "vobu555") << "what the file holds is read";
      EXPECT_EQ(store.get_int("slot0"), 2);
      EXPECT_FALSE(store.persistent());
      EXPECT_TRUE(logged_error(log, "cannot be written"));
      store.set_string("name", "vobu777");  // lasts for this run
      EXPECT_EQ(store.get_string("name"), "vobu777");
    }
    // Gives the owner full access again, so that the folder can be listed here and its contents
    // removed afterwards.
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_TRUE(corrupt_copies(data).empty()) << "a readable file is not moved aside";
  }
}

TEST(SettingsStoreFolder, RefusedWritesAreCountedAndLoseNothing) {
  test::TempDir dir;
  SettingsStore store(dir.path());
  store.set_int("a", 1);
  EXPECT_EQ(store.write_failures(), 0u);
  // From here the database refuses every write, as a full disk would.
  sqlite3* other = nullptr;
  // A second connection adds the triggers, so the store under test meets refusals that it had no
  // part in.
  ASSERT_EQ(sqlite3_open((dir.path() / "settings.db").string().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other,
                   "CREATE TRIGGER refuse_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'full'); END;"
                   "CREATE TRIGGER refuse_delete BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'full'); END;",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  // Closed before the writes, so that the refusals come from the triggers and not from a lock held
  // by this connection.
  sqlite3_close(other);
  LogCapture log;
  store.set_int("a", 2);
  store.delete_key("a");
  EXPECT_EQ(store.write_failures(), 2u);
  EXPECT_TRUE(logged_error(log, "cannot store"));
  EXPECT_EQ(store.get_int("a"), 1) << "the old value is whole";
  // A game writing on to a full disk: every refusal counted, a line a second for each kind.
  for (int i = 0; i < 200; ++i) {
    store.set_int("n" + std::to_string(i), i);
    // The delete is refused each time because "a" is still there. SQLite triggers fire for each
    // row, so deleting an absent key would not be refused or counted.
    store.delete_key("a");
  }
  // 2 refusals from before the loop, plus 200 rounds of one set and one delete: 2 + 400 = 402.
  EXPECT_EQ(store.write_failures(), 402u);
  std::size_t store_lines = 0, delete_lines = 0;
  for (const auto& line : log.lines()) {
    store_lines += line.text.find("cannot store") != std::string::npos;
    delete_lines += line.text.find("cannot delete") != std::string::npos;
  }
  // One line stands for 201 refusals of its kind. The count assumes that they fall within the same
  // second.
  EXPECT_EQ(store_lines, 1u);
  EXPECT_EQ(delete_lines, 1u);
}

// Writes a store with enough values to span many pages, for damaging.
std::string make_store_bytes(const fs::path& dir) {
  {
    SettingsStore store(dir);
    // Makes the 2000 writes one commit. It is declared after store and so ends first, which puts
    // the commit before the close and before the file is read.
    SettingsStore::Batch batch(store);
    for (int i = 0; i < 2000; ++i) store.set_string("key" + std::to_string(i), std::string(100, 'v'));
  }
  return read_file(dir / "settings.db");
}

TEST(SettingsStoreRecovery, AnInvalidFileIsMovedAsideAndReplacedByAnEmptyStore) {
  struct Case {
    const char* name;
    // Leaves an invalid settings.db in dir.
    void (*make)(const fs::path& dir);
  };
  const Case cases[] = {
      {"text file",
       [](const fs::path& d) {
         std::string text;
         for (int i = 0; i < 200; ++i) text += "this is not a database\n";
         write_file(d / "settings.db", text);
       }},
      {"damaged pages",
       [](const fs::path& d) {
         std::string bytes = make_store_bytes(d);
         // The file must be longer than the range damaged below. 2000 values of 100 bytes need at
         // least 200000 bytes, well above the 65536 asked for.
         ASSERT_GT(bytes.size(), 16u * 4096u);
         // Overwrites bytes 8192 to 49151. With pages of 4096 bytes these are pages 3 to 12, so
         // the file header in page 1 stays whole and a look at the header alone would not find the
         // damage.
         for (std::size_t i = 2 * 4096; i < 12 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
         write_file(d / "settings.db", bytes);
       }},
      {"another program's database",
       [](const fs::path& d) {
         sqlite3* db = nullptr;
         sqlite3_open((d / "settings.db").string().c_str(), &db);
         // A well-formed SQLite file with a table of the expected name, so checking the format or
         // the table name alone would not turn it away.
         sqlite3_exec(db, "CREATE TABLE settings (id INTEGER, payload BLOB)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    c.make(dir.path());
    // Taken before the store opens the file, to be compared with the copy that was moved aside.
    const std::string original = read_file(dir.path() / "settings.db");
    {
      LogCapture log;
      SettingsStore store(dir.path());
      EXPECT_TRUE(store.persistent());
      EXPECT_TRUE(logged_error(log, "not a valid database"));
      // key5 was written in the damaged-pages case; the replacement starts empty and does not
      // carry over old values.
      EXPECT_FALSE(store.has_key("key5"));
      store.set_int("pointmax", 9);
    }
    const auto copies = corrupt_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    // Compared inside EXPECT_TRUE, so that a failure does not print two whole database files.
    EXPECT_TRUE(read_file(copies[0]) == original) << "the moved file was changed";

    LogCapture log;
    // Opening the replacement must log no error and make no second copy, so recovery happens once
    // and leaves a valid file.
    SettingsStore reopened(dir.path());
    EXPECT_EQ(reopened.get_int("pointmax"), 9);
    EXPECT_FALSE(any_error(log));
    EXPECT_EQ(corrupt_copies(dir.path()).size(), 1u);
  }
}

TEST(SettingsStoreRecovery, AnEmptyFileIsAnEmptyStoreNotACorruptOne) {
  test::TempDir dir;
  // SQLite takes a file of length 0 for an empty database, so this must not go down the recovery
  // path.
  write_file(dir.path() / "settings.db", "");
  LogCapture log;
  SettingsStore store(dir.path());
  EXPECT_TRUE(store.persistent());
  EXPECT_FALSE(any_error(log));
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

}  // namespace
}  // namespace bb
