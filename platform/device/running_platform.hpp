#pragma once
// Which platform the game runs on. Phones get touch controls and the on-screen keyboard.

#include <optional>

namespace bb {

enum class RuntimePlatform { desktop, android, iphone };

// What this build runs on, unless overridden on this thread.
RuntimePlatform running_platform();
bool is_phone();  // android or iphone

// Makes running_platform() report `platform` on the calling thread (a test, or a desktop run that
// tries the phone controls); nullopt goes back to the real platform.
void override_running_platform(std::optional<RuntimePlatform> platform);

}  // namespace bb
