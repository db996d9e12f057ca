#pragma once
// Resumable routines: C++20 coroutines that wait between their steps.
//
//   bb::Routine Sweep::run() {
//     for (;;) { step(); co_await bb::wait_seconds(0.01f); }
//   }
//   start_routine(run());          // or start_routine("run") for a method registered by name
//
// A routine runs at once up to its first wait. Every wait lasts at least until the next frame,
// so a loop of short waits makes one step per frame. A routine is owned by the component that
// started it and is destroyed with it (its frame is freed without being resumed).

#include <cstdint>
#include <exception>
#include <utility>
// Standard libraries that predate C++20's coroutine header keep the same types under
// std::experimental; the compiler finds either.
#if __has_include(<coroutine>)
#include <coroutine>
namespace bb::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace bb::coro
#else
#include <experimental/coroutine>
namespace bb::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace bb::coro
#endif

namespace bb {

class Routine {
 public:
  struct promise_type {
    double resume_time = 0.0;       // game time in seconds at which to resume
    std::int64_t resume_frame = 0;  // first frame at which it may resume
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Awaitable: resume once `seconds` of game time have passed (and not before the next frame).
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
inline WaitSeconds wait_seconds(float seconds) { return WaitSeconds{seconds}; }
// Awaitable: resume in the next frame.
inline WaitSeconds next_frame() { return WaitSeconds{0.0f}; }

}  // namespace bb
