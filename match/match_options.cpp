/*
 * Creates the options with their defaults on a thread's first call.
 */
#include "match/match_options.hpp"

namespace boxbots {

MatchOptions& match_options() {
  thread_local MatchOptions options;
  return options;
}

}  // namespace boxbots
