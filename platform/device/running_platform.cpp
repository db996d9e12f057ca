/*
 * Reports the platform fixed at compile time unless the calling thread has set an override.
 * is_phone() asks running_platform(), so an override changes its answer as well.
 */
#include "platform/device/running_platform.hpp"

namespace bb {
namespace {
// Being per thread, an override leaves other threads' answers alone.
thread_local std::optional<RuntimePlatform> platform_override;

constexpr RuntimePlatform built_for() {
#if defined(__ANDROID__)
  return RuntimePlatform::android;
#elif defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
  return RuntimePlatform::iphone;
#else
  return RuntimePlatform::desktop;
#endif
}
}  // namespace

RuntimePlatform running_platform() { return platform_override.value_or(built_for()); }

bool is_phone() {
  const RuntimePlatform p = running_platform();
  return p == RuntimePlatform::android || p == RuntimePlatform::iphone;
}

void override_running_platform(std::optional<RuntimePlatform> platform) { platform_override = platform; }

}  // namespace bb
