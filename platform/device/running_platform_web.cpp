// Browser: a coarse pointer (a finger) makes it a phone, so the touch controls and the on-screen
// keyboard come up; an Apple phone or tablet is an iPhone, any other an Android device. Desktop
// browsers (mouse, keyboard) are the desktop. Read at every call: a convertible laptop can
// change its pointer.
#include <emscripten/emscripten.h>

#include "platform/device/running_platform.hpp"

namespace bb {
namespace {
thread_local std::optional<RuntimePlatform> platform_override;

// 0 desktop, 1 android, 2 iphone
// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(int, bb_pointer_platform, (), {
  const coarse = typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;
  if (!coarse) return 0;
  const ua = navigator.userAgent || "";
  const apple = /iPhone|iPad|iPod/.test(ua) || (/Macintosh/.test(ua) && navigator.maxTouchPoints > 1);
  return apple ? 2 : 1;
});
// clang-format on
}  // namespace

RuntimePlatform running_platform() {
  if (platform_override) return *platform_override;
  switch (bb_pointer_platform()) {
    case 1: return RuntimePlatform::android;
    case 2: return RuntimePlatform::iphone;
    default: return RuntimePlatform::desktop;
  }
}

bool is_phone() {
  const RuntimePlatform p = running_platform();
  return p == RuntimePlatform::android || p == RuntimePlatform::iphone;
}

void override_running_platform(std::optional<RuntimePlatform> platform) { platform_override = platform; }

}  // namespace bb
