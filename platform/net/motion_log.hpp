#pragma once
// Internal: a debug record of how networked objects move, for measuring the smoothing of remote
// objects against their owner's own path (scripts/motion-check reads it). Off unless
// NetworkClientOptions::motion_log names a file; the client then writes one line per event, times
// in seconds of the steady clock (shared by the processes of one machine):
//
//   create T VIEW TEMPLATE mine|remote      a networked object was made here
//   own T VIEW X Y DEG                      an own root object's pose, every frame (T the frame's)
//   send T VIEW BYTES XQ YQ AQ              a state update sent: its size and quantised pose (T
//                                           the frame's, which the update is stamped with)
//   recv T VIEW BYTES ok|drop XQ YQ AQ      a state update received: applied, or dropped, and the
//                                           pose held afterwards
//   show T VIEW X Y DEG                     a remote root object's pose as shown, every frame
//
// X, Y in units, DEG degrees counter-clockwise; XQ, YQ in hundredths of a unit and AQ in
// 2048ths of a turn, as the update carries them (-1 for a rotation that is not about z alone).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/math.hpp"
#include "platform/net/state_payload.hpp"

namespace bb::net_detail {

class MotionLog {
 public:
  // Null (with an error logged) when the file cannot be written.
  static std::unique_ptr<MotionLog> open(const std::string& path);
  ~MotionLog();
  MotionLog(const MotionLog&) = delete;
  MotionLog& operator=(const MotionLog&) = delete;

  void created(double t, std::int32_t view, std::string_view template_name, bool mine);
  void own(double t, std::int32_t view, Vec3 position, Quat rotation);
  void sent(double t, std::int32_t view, std::size_t bytes, const QuantisedPose& pose);
  void received(double t, std::int32_t view, std::size_t bytes, bool applied, const QuantisedPose& pose);
  void shown(double t, std::int32_t view, Vec3 position, Quat rotation);

 private:
  explicit MotionLog(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

}  // namespace bb::net_detail
