// boxbots-balance: plays many bots-only matches of the shipped content at a fixed step and prints
// what each robot design did per life (scripts/balance builds and runs it).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/core/log.hpp"
#include "tools/balance/design_table.hpp"
#include "tools/balance/lab_match.hpp"

// Parses the options, plays the matches, gathers the lives of all of them, writes the optional CSV
// and then prints the table. Progress and errors go to stderr, so stdout holds only the report.
// The exit status is 0 when every match was played to its end, 1 when a match failed or the CSV
// could not be written, and 2 for a bad command line.
int main(int argc, char** argv) {
  std::string assets = BB_ASSETS_DIR;
  int seeds = 40;
  std::uint64_t first_seed = 1;
  double seconds = 180.0;
  // Half the hardware threads, at least one: hardware_concurrency() may return 0 when the number
  // is unknown.
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  std::string csv;

  CLI::App cli{"Plays bots-only matches and prints kills, deaths, score and time alive per robot design."};
  cli.add_option("--seeds", seeds, "Number of matches, one per seed")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  cli.add_option("--first-seed", first_seed, "Seed of the first match; the others follow it")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--seconds", seconds, "Game time of each match")
      ->check(CLI::Range(1.0, 36000.0))
      ->capture_default_str();
  cli.add_option("--jobs", jobs, "Matches played at once")->check(CLI::Range(1, 256))->capture_default_str();
  cli.add_option("--assets-dir", assets, "Folder holding scenes/ and templates/")->type_name("DIR");
  cli.add_option("--lives", csv, "Also write every life to this CSV file")->type_name("FILE");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help as well, and its exit() prints the text and returns 0 for it; its
    // other codes all become 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }
  // The matches' own log lines (joins, bots coming and going) would bury the table.
  bb::set_log_level(bb::LogLevel::error);

  // Progress on one line on a terminal, else a line every tenth of the way.
  const bool terminal = isatty(STDERR_FILENO) != 0;
  // The callback runs on this thread, so it needs no lock. With 40 seeds the tenth is every 4
  // matches; below 10 seeds the step is held at 1, as a remainder by 0 is undefined.
  const auto results = boxbots::balance::run_matches(assets, first_seed, seeds, seconds, jobs, [&](int done) {
    if (terminal)
      std::fprintf(stderr, "\rmatches played: %d of %d%s", done, seeds, done == seeds ? "\n" : "");
    else if (done == seeds || done % std::max(1, seeds / 10) == 0)
      std::fprintf(stderr, "matches played: %d of %d\n", done, seeds);
    std::fflush(stderr);
  });

  std::vector<boxbots::balance::Life> lives;
  int failed = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // A failed match is named by its seed and counted, yet the lives it recorded before failing
    // still enter the table and the CSV.
    if (!results[i].error.empty()) {
      std::fprintf(stderr, "seed %llu: %s\n", static_cast<unsigned long long>(first_seed + i),
                   results[i].error.c_str());
      ++failed;
    }
    lives.insert(lives.end(), results[i].lives.begin(), results[i].lives.end());
  }
  if (!csv.empty()) {
    std::ofstream file(csv);
    file << "seed,design,cost,kills,score,died,seconds\n";
    for (const auto& l : lives)
      file << l.seed << ',' << l.design << ',' << l.cost << ',' << l.kills << ',' << l.score << ',' << (l.died ? 1 : 0)
           << ',' << l.seconds << '\n';
    // Also true when the file could not be opened. The run then ends without printing the table.
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", csv.c_str());
      return 1;
    }
  }
  // The last seed is inclusive: 40 matches from seed 1 print as 1..40.
  std::printf("%d matches of %g s (seeds %llu..%llu), %zu lives\n\n%s", seeds, seconds,
              static_cast<unsigned long long>(first_seed), static_cast<unsigned long long>(first_seed + seeds - 1),
              lives.size(), boxbots::balance::format_table(boxbots::balance::summarise(lives)).c_str());
  return failed == 0 ? 0 : 1;
}
