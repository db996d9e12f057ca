/*
 * Keeps a networked object's values as a kind and 32 bits each, and turns them into bits and back.
 * When writing, the write() overloads append to values_ and count the size against max_bits;
 * encode() packs such a list, whole or against references. When reading, each read decodes from
 * bit_ and appends to values_, whose length is then the index of the next reference value. Reads
 * must therefore follow the order and kinds of the writes, bools included.
 */
#include "platform/net/state_stream.hpp"

#include <algorithm>
#include <cstring>

#include "platform/net/state_bits.hpp"

namespace bb {
namespace {

using net_detail::BitReader;
using net_detail::BitWriter;
using net_detail::low_widths;
using Kind = StateStream::Value::Kind;

constexpr int low_code_bits = 3;  // low_widths

// The width code of an integer written against every reference's integer at the same place.
std::size_t low_code(std::int32_t v, std::span<const std::span<const StateStream::Value>> references,
                     std::size_t index) {
  // One width has to serve every receiver, whichever reference it holds, so the widest need among
  // the references wins.
  int bits = 0;
  for (const auto& r : references)
    bits = std::max(bits, net_detail::lsb_width(v, static_cast<std::int32_t>(r[index].bits)));
  // 32 low bits lead back from anywhere: the value is taken modulo 2^32.
  const std::size_t code = net_detail::width_code(low_widths, bits);
  return code < low_widths.size() ? code : low_widths.size() - 1;
}

}  // namespace

// The reference values are copied, but `bytes` is only viewed, so the buffer has to outlive the
// stream.
StateStream::StateStream(std::span<const std::uint8_t> bytes, std::size_t first_bit, std::size_t end_bit, bool whole,
                         std::span<const Value> reference)
    : writing_(false),
      bytes_(bytes),
      bit_(first_bit),
      end_bit_(end_bit),
      whole_(whole),
      reference_(reference.begin(), reference.end()) {}

void StateStream::write(bool v) {
  if (!writing_) return;
  if (whole_bits_ + 1 > max_bits) {
    overflowed_ = true;
    return;
  }
  whole_bits_ += 1;
  values_.push_back({Kind::boolean, v ? 1u : 0u});
}

void StateStream::write(std::int32_t v) {
  if (!writing_) return;
  const std::size_t bits = net_detail::whole_bits(v);
  if (whole_bits_ + bits > max_bits) {
    overflowed_ = true;
    return;
  }
  whole_bits_ += bits;
  values_.push_back({Kind::integer, static_cast<std::uint32_t>(v)});
}

void StateStream::write(float v) {
  if (!writing_) return;
  // With nine floats written, whole_bits_ is 288; a tenth would make 320, above 312, so it is
  // dropped and the stream is marked as overflowed.
  if (whole_bits_ + 32 > max_bits) {
    overflowed_ = true;
    return;
  }
  whole_bits_ += 32;
  std::uint32_t bits = 0;  // std::bit_cast is missing from the browser build's library
  std::memcpy(&bits, &v, sizeof bits);
  values_.push_back({Kind::real, bits});
}

void StateStream::encode(std::span<const Value> values, std::span<const std::span<const Value>> references,
                         BitWriter& out) {
  const bool whole = references.empty();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    // A bool has no same-as-reference flag, which would cost as much as the value itself.
    if (v.kind == Kind::boolean) {
      out.put_bit(v.bits != 0);
      continue;
    }
    if (!whole) {
      // The flag is set only when every reference matches, since a receiver may hold any one of
      // them. An unchanged float costs 1 bit, a changed one 33.
      const bool same = std::all_of(references.begin(), references.end(), [&](const auto& r) { return r[i] == v; });
      out.put_bit(same);
      if (same) continue;
    }
    if (v.kind == Kind::real) {
      out.put(v.bits, 32);
    } else if (whole) {
      net_detail::put_whole(out, static_cast<std::int32_t>(v.bits));
    } else {
      const std::size_t code = low_code(static_cast<std::int32_t>(v.bits), references, i);
      out.put(code, low_code_bits);
      out.put(v.bits, low_widths[code]);
    }
  }
}

bool StateStream::read_bool() {
  // A local reader does the work and bit_ moves only on success, so a failed read consumes nothing
  // and appends nothing.
  BitReader r(bytes_, bit_, end_bit_);
  const bool v = r.get_bit();
  if (writing_ || !r.ok()) {
    failed_ = true;
    return false;
  }
  bit_ = r.position();
  values_.push_back({Kind::boolean, v ? 1u : 0u});
  return v;
}

std::int32_t StateStream::read_int32() {
  const std::size_t index = values_.size();
  // A reference of another kind counts as none, so a read out of order fails when the update leans
  // on it.
  const Value* ref = index < reference_.size() && reference_[index].kind == Kind::integer ? &reference_[index]
                                                                                          : nullptr;
  BitReader r(bytes_, bit_, end_bit_);
  bool known = true;  // a value written against a reference needs one
  std::int32_t v = 0;
  if (!whole_ && r.get_bit()) {
    known = ref != nullptr;
    if (ref) v = static_cast<std::int32_t>(ref->bits);
  } else if (whole_) {
    v = net_detail::get_whole(r);
  } else {
    const int width = low_widths[r.get(low_code_bits)];
    const std::uint64_t low = r.get(width);
    if ((known = ref != nullptr))  // modulo 2^32: 32 low bits are the value itself
      v = static_cast<std::int32_t>(
          static_cast<std::uint32_t>(net_detail::nearest(static_cast<std::int32_t>(ref->bits), low, width)));
  }
  if (writing_ || !r.ok() || !known) {
    failed_ = true;
    return 0;
  }
  bit_ = r.position();
  values_.push_back({Kind::integer, static_cast<std::uint32_t>(v)});
  return v;
}

float StateStream::read_float() {
  const std::size_t index = values_.size();
  const Value* ref = index < reference_.size() && reference_[index].kind == Kind::real ? &reference_[index] : nullptr;
  BitReader r(bytes_, bit_, end_bit_);
  bool known = true;
  std::uint32_t bits = 0;
  // A changed float comes with all its 32 bits, so only the same-as-reference case needs a
  // reference here.
  if (!whole_ && r.get_bit()) {
    known = ref != nullptr;
    if (ref) bits = ref->bits;
  } else {
    bits = static_cast<std::uint32_t>(r.get(32));
  }
  if (writing_ || !r.ok() || !known) {
    failed_ = true;
    return 0.0f;
  }
  bit_ = r.position();
  values_.push_back({Kind::real, bits});
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace bb
