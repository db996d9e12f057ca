#pragma once
// A game device on its own thread (engines and clients are per thread), stepping frames until it
// is destroyed. Tests hand it work with run(), which executes between two frames on that thread
// and waits for it, and wait on conditions checked there with explicit time-outs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/lobby/online_device.hpp"

namespace bb::test {

class DeviceThread {
 public:
  DeviceThread(const AssetFolder& folder, DeviceSetup setup) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &folder, setup = std::move(setup), &ready]() mutable {
      OnlineDevice device(folder, std::move(setup));
      ready.set_value();
      while (!stop_) {
        std::vector<std::function<void(OnlineDevice&)>> work;
        {
          std::lock_guard lock(mutex_);
          work.swap(queue_);
        }
        for (auto& w : work) w(device);
        device.frame();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    started.wait();
  }
  ~DeviceThread() {
    stop_ = true;
    thread_.join();
  }
  DeviceThread(const DeviceThread&) = delete;
  DeviceThread& operator=(const DeviceThread&) = delete;

  // Runs fn on the device's thread and returns its result.
  template <class F>
  auto run(F&& fn) -> decltype(fn(std::declval<OnlineDevice&>())) {
    using R = decltype(fn(std::declval<OnlineDevice&>()));
    auto task = std::make_shared<std::packaged_task<R(OnlineDevice&)>>(std::forward<F>(fn));
    auto result = task->get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([task](OnlineDevice& d) { (*task)(d); });
    }
    return result.get();
  }
  // Checks `done` on the device's thread once a frame; false after `timeout`.
  bool wait_until(const std::function<bool(OnlineDevice&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (run([&](OnlineDevice& d) { return done(d); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::function<void(OnlineDevice&)>> queue_;
  std::thread thread_;
};

}  // namespace bb::test
