// The rate button opens the Android store page everywhere but on an iPhone.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lobby/scr_rate.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/device/web_address.hpp"
#include "tests/support/asset_folder.hpp"
#include "tests/support/wait_until.hpp"

namespace bb {
using namespace boxbots;
namespace {

// Waits (up to 5 s) for the opener to have written the address it was given.
std::string opened_address(const std::filesystem::path& file) {
  std::string line;
  // The file is reopened on each try, since it may not exist yet. A line that ends without its
  // newline sets the stream's end-of-file flag, so good() rejects it as unfinished.
  const bool written = test::wait_until(
      [&] {
        std::ifstream in(file);
        return std::getline(in, line) && in.good();
      },
      std::chrono::seconds(5), "the opener's record");
  // A timeout gives an empty string, which matches none of the expected addresses.
  return written ? line : "";
}

TEST(RateButton, OpensTheStorePageOfThePlatform) {
  test::AssetFolder folder;
  test::TestDevice device(folder.device_options());
  const auto recorder = folder.data().path() / "opener.sh";
  // The script records its first argument beside itself, as opener.sh.out. Writing to a .tmp name
  // and then renaming keeps a half-written record from being read. The temporary stream closes at
  // the end of this statement, so the script is complete before it runs.
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n";
  std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
  set_web_address_opener(recorder.string());
  auto& rate = create_object("Rate").add_component<Scr_Rate>();
  rate.iosStoreUrl = "https://ios.example/boxbots";
  rate.androidStoreUrl = "https://android.example/boxbots";

  for (const auto& [platform, expected] : {std::pair{RuntimePlatform::desktop, "https://android.example/boxbots"},
                                           std::pair{RuntimePlatform::android, "https://android.example/boxbots"},
                                           std::pair{RuntimePlatform::iphone, "https://ios.example/boxbots"}}) {
    // Desktop and android expect the same address, so a record left from the round before would
    // let the second pass without anything being opened.
    std::filesystem::remove(recorder.string() + ".out");
    override_running_platform(platform);
    rate.btnRate();
    EXPECT_EQ(opened_address(recorder.string() + ".out"), expected);
  }
  override_running_platform(std::nullopt);
  set_web_address_opener("xdg-open");
}

}  // namespace
}  // namespace bb
