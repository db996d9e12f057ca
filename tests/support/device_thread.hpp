#pragma once
// A test device on a thread of its own, for tests with several devices in one process (engines,
// clients and scene singletons are per thread). The device is made on that thread and its frames
// (D::frame()) come every `frame_interval`, sooner when work comes, until the object goes.
// run() hands the device work that executes between two frames and waits for its result;
// wait_until() checks a condition there after every frame, with an explicit time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bb::test {

template <class D>
class DeviceThread {
 public:
  DeviceThread(std::function<std::unique_ptr<D>()> make, std::chrono::microseconds frame_interval)
      : frame_interval_(frame_interval), thread_([this, make = std::move(make)] { loop(make); }) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_; });
  }
  ~DeviceThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  DeviceThread(const DeviceThread&) = delete;
  DeviceThread& operator=(const DeviceThread&) = delete;

  // Runs fn(device) on the device's thread between two frames and returns what it returns (or
  // throws here what it threw there).
  template <class F>
  auto run(F&& fn) -> decltype(fn(std::declval<D&>())) {
    using R = decltype(fn(std::declval<D&>()));
    auto task = std::make_shared<std::packaged_task<R(D&)>>(std::forward<F>(fn));
    auto result = task->get_future();
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back([task](D& d) { (*task)(d); });
    }
    cv_.notify_all();
    return result.get();
  }
  // Checks pred on the device's thread after every frame until it holds or time runs out.
  ::testing::AssertionResult wait_until(const std::function<bool(D&)>& pred,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Waiter w{pred};
    std::unique_lock lock(mutex_);
    waiters_.push_back(&w);
    const bool held = cv_.wait_for(lock, timeout, [&] { return w.done; });
    std::erase(waiters_, &w);
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << timeout.count() << " ms for a condition on the device";
  }

 private:
  struct Waiter {
    std::function<bool(D&)> pred;
    bool done = false;
  };

  void loop(const std::function<std::unique_ptr<D>()>& make) {
    std::unique_ptr<D> device = make();
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    cv_.notify_all();
    for (;;) {
      std::deque<std::function<void(D&)>> tasks;
      {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, frame_interval_, [&] { return stop_ || !tasks_.empty(); });
        if (stop_) break;
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task(*device);
      device->frame();
      {
        std::lock_guard lock(mutex_);
        for (Waiter* w : waiters_)
          if (!w->done && w->pred(*device)) w->done = true;
      }
      cv_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void(D&)>> tasks_;
  std::vector<Waiter*> waiters_;
  std::chrono::microseconds frame_interval_;
  bool stop_ = false;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace bb::test
