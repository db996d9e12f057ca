// Reading the physics settings: the matrix and the query mask, and the errors a bad file gives.

#include <gtest/gtest.h>

#include <string>

#include "platform/physics/physics_settings.hpp"

namespace bb {
namespace {

// Stands in for the engine's layer table: a name's position is its layer index, so robot is 2 and
// item is 3. It returns -1 for a name that is not listed, which the parser reports as an unknown
// layer.
int lookup(std::string_view name) {
  static const char* names[] = {"default", "ignore_raycast", "robot", "item"};
  for (int i = 0; i < 4; ++i)
    if (name == names[i]) return i;
  return -1;
}

TEST(PhysicsSettings, ListedPairsMeetBothWaysAndNothingElse) {
  std::string error;
  auto s = PhysicsSettings::parse(R"({"collisions": {"robot": ["item", "robot"], "default": []},
                                      "queries_ignore": ["ignore_raycast"]})",
                                  &error, lookup);
  ASSERT_TRUE(s) << error;
  EXPECT_TRUE(s->collisions.meets(2, 3));
  // Only robot lists item, and item has no entry of its own, so the parser must have filled in the
  // reverse direction.
  EXPECT_TRUE(s->collisions.meets(3, 2));
  EXPECT_TRUE(s->collisions.meets(2, 2));
  // Item is listed by robot but not by itself, so two items do not meet.
  EXPECT_FALSE(s->collisions.meets(3, 3));
  EXPECT_FALSE(s->collisions.meets(0, 0));
  // Layer 20 has no name in lookup, and asking about it still gives a plain false.
  EXPECT_FALSE(s->collisions.meets(0, 20));
  // ignore_raycast is layer 1, so bit 1 is the one bit cleared.
  EXPECT_EQ(s->default_query_mask, all_layers & ~(1u << 1));
}

TEST(PhysicsSettings, MissingKeysMeanEverythingMeetsAndQueriesSeeAll) {
  // The error pointer may be null, at least when the text parses.
  auto s = PhysicsSettings::parse("{}", nullptr, lookup);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->collisions, CollisionMatrix::all());
  EXPECT_EQ(s->default_query_mask, all_layers);
}

TEST(PhysicsSettings, MalformedFilesAndUnknownLayersAreErrors) {
  struct Case {
    const char* text;
    const char* message;  // part of the error
  };
  // The cases go from the whole text inwards to single entries. In the entry with [3], 3 is a
  // valid index for item, yet it is rejected because layers are given by name.
  const Case cases[] = {
      {"not json", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {R"({"collisions": []})", "must be an object"},
      {R"({"collisions": {"robto": ["item"]}})", "unknown layer \"robto\""},
      {R"({"collisions": {"robot": ["itme"]}})", "unknown layer \"itme\""},
      {R"({"collisions": {"robot": "item"}})", "must be a list"},
      {R"({"collisions": {"robot": [3]}})", "unknown layer 3"},
      {R"({"queries_ignore": "robot"})", "must be a list"},
      {R"({"queries_ignore": ["nope"]})", "unknown layer \"nope\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new string for each case, so a message left by an earlier one cannot match.
    std::string error;
    EXPECT_FALSE(PhysicsSettings::parse(c.text, &error, lookup));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  // A file that cannot be read is reported in the same way as a malformed one, by an empty result
  // and a message.
  EXPECT_FALSE(PhysicsSettings::load("/nonexistent/physics.json", &error, lookup));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace bb
