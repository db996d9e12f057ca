// Running platform, reachability, opening web addresses safely and host-page calls.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_until.hpp"

namespace bb {
namespace {

// Checks the device layer: which platform it reports, whether the internet is reachable, which web
// addresses it accepts and hands to an external opener, and what a host-page call does on desktop.
// Platform, reachability and opener can each be replaced by a setter, and that setting outlives
// the call, so tests put the normal value back before they end. The tests that open addresses use
// a script that writes down its arguments, which the test then waits for and reads.
TEST(RunningPlatform, DesktopHereAndOverridablePerThread) {
  EXPECT_EQ(running_platform(), RuntimePlatform::desktop);
  EXPECT_FALSE(is_phone());
  override_running_platform(RuntimePlatform::android);
  EXPECT_TRUE(is_phone());
  RuntimePlatform elsewhere = RuntimePlatform::iphone;
  // The variable starts as iphone, so reading desktop afterwards proves that the new thread ran
  // and did not see this thread's android override.
  std::thread([&] { elsewhere = running_platform(); }).join();
  EXPECT_EQ(elsewhere, RuntimePlatform::desktop);
  override_running_platform(RuntimePlatform::iphone);
  EXPECT_TRUE(is_phone());
  override_running_platform(std::nullopt);
  EXPECT_EQ(running_platform(), RuntimePlatform::desktop);
}

TEST(Reachability, OverrideWinsOverTheRealCheck) {
  override_internet_reachability(Reachability::not_reachable);
  EXPECT_EQ(internet_reachability(), Reachability::not_reachable);
  override_internet_reachability(Reachability::carrier_data);
  EXPECT_EQ(internet_reachability(), Reachability::carrier_data);
  // Clears the override so that later tests in this process reach the real check.
  override_internet_reachability(std::nullopt);
}

// In a network namespace of its own a process has only a loopback interface: the real check must
// then say the internet is out of reach.
TEST(Reachability, OnlyLoopbackIsNotReachable) {
  // The namespace change applies to the calling process, so it is made in a child and the test
  // program keeps its own network. The child reports by exit code: 0 for not reachable, 1 for any
  // other answer, 2 when the namespace was denied.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(2);
    // _exit skips exit handlers and stream flushing, which belong to the parent's copy of the test
    // program.
    _exit(internet_reachability() == Reachability::not_reachable ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The exit code means something only if the child ended normally, so a crash fails here instead
  // of being read as a result.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no permission for a network namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreAccepted) {
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.org/game?id=1", true},
      {"http://example.org", true},
      {"HTTPS://Example.org/a#b", true},
      {"https://user@example.org:8080/", true},
      {"https://example.org/a;b&c=$(x)", true},  // legal characters; no shell ever sees them
      {"", false},
      {"example.org", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://@/", false},
      {"https://:443/", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nfoo", false},
      {"--help", false},
      {"https://example.org/\xC3\xA9", false},  // non-ASCII must arrive percent-encoded
      {"https://example.org/" + std::string(2100, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_address(c.url), c.ok) << c.url;
}

class WebAddressOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_.path() / "argv.txt";
    const auto script = dir_.path() / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record_.string() << ".tmp'\nmv '"
                          << record_.string() << ".tmp' '" << record_.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    set_web_address_opener(script.string());
  }
  void TearDown() override { set_web_address_opener("xdg-open"); }

  // The opener's arguments, one per line after their count; empty when it never ran.
  std::string wait_for_record() {
    test::wait_until([&] { return std::filesystem::exists(record_); }, std::chrono::seconds(10), "the opener's record");
    std::ifstream in(record_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::TempDir dir_;
  std::filesystem::path record_;
};

TEST_F(WebAddressOpen, TheAddressReachesTheOpenerAsOneArgument) {
  const std::string url =
      "https://example.org/p?a=1;touch "
      "x&b='$(id)'";
  // Spaces are refused; the same text percent-encoded carries every other shell character.
  ASSERT_FALSE(open_web_address(url));
  const std::string safe = "https://example.org/p?a=1;touch%20x&b='$(id)'`id`|";
  ASSERT_TRUE(open_web_address(safe));
  EXPECT_EQ(wait_for_record(), "1\n" + safe + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x"));
}

TEST_F(WebAddressOpen, RefusedAddressesStartNothing) {
  LogCapture log;
  EXPECT_FALSE(open_web_address("file:///etc/passwd"));
  EXPECT_TRUE(log.contains_substring("only http and https"));
  // A later accepted address is the first thing the opener ever records.
  ASSERT_TRUE(open_web_address("http://example.org"));
  // If the refused address had started the opener, its own record could turn up here instead.
  EXPECT_EQ(wait_for_record(), "1\nhttp://example.org\n");
}

TEST_F(WebAddressOpen, AMissingOpenerIsReported) {
  // The failure to start must reach the caller as false, not just show up later in the child
  // process.
  set_web_address_opener((dir_.path() / "no-such-program").string());
  LogCapture log;
  EXPECT_FALSE(open_web_address("https://example.org"));
  EXPECT_TRUE(log.contains_substring("cannot start"));
}

TEST(HostPage, ACallIsALogLineOnDesktop) {
  LogCapture log;
  call_host_page("offVideoAds", "offVideo");
  EXPECT_EQ(log.count("host page: offVideoAds(\"offVideo\")"), 1u);
}

}  // namespace
}  // namespace bb
