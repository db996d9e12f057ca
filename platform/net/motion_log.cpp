/*
 * Writes one text line per event to a file held from open() until the destructor. Own and shown
 * poses are printed as decimals, sent and received ones as their quantised integers.
 */
#include "platform/net/motion_log.hpp"

#include <cmath>

#include "platform/core/log.hpp"

namespace bb::net_detail {
namespace {

float z_degrees(Quat q) { return wrap_degrees(euler_from_quat(q).z); }

int turn_steps(const QuantisedPose& p) { return p.planar ? int(p.angle) : -1; }

}  // namespace

std::unique_ptr<MotionLog> MotionLog::open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    log_error(str("network: cannot write the motion log '", path, "'"));
    return nullptr;
  }
  // Must come before the first write to the stream. Lines gather in a 65536-byte buffer and reach
  // the file when it fills or is closed, so a crash can lose the last ones.
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<MotionLog>(new MotionLog(file));
}

MotionLog::~MotionLog() { std::fclose(file_); }

void MotionLog::created(double t, std::int32_t view, std::string_view template_name, bool mine) {
  // A string_view need not end in a null, so the name's length is passed as the precision.
  std::fprintf(file_, "create %.6f %d %.*s %s\n", t, view, int(template_name.size()), template_name.data(),
               mine ? "mine" : "remote");
}

void MotionLog::own(double t, std::int32_t view, Vec3 position, Quat rotation) {
  std::fprintf(file_, "own %.6f %d %.4f %.4f %.3f\n", t, view, position.x, position.y, z_degrees(rotation));
}

void MotionLog::sent(double t, std::int32_t view, std::size_t bytes, const QuantisedPose& pose) {
  std::fprintf(file_, "send %.6f %d %zu %d %d %d\n", t, view, bytes, pose.x, pose.y, turn_steps(pose));
}

void MotionLog::received(double t, std::int32_t view, std::size_t bytes, bool applied, const QuantisedPose& pose) {
  std::fprintf(file_, "recv %.6f %d %zu %s %d %d %d\n", t, view, bytes, applied ? "ok" : "drop", pose.x, pose.y,
               turn_steps(pose));
}

void MotionLog::shown(double t, std::int32_t view, Vec3 position, Quat rotation) {
  std::fprintf(file_, "show %.6f %d %.4f %.4f %.3f\n", t, view, position.x, position.y, z_degrees(rotation));
}

}  // namespace bb::net_detail
