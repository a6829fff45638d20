// The colours of the log: the fixed escapes of messages and of the error
// badge, and the entry colours, a palette of 256-colour terminal indices that is
// shuffled once per run and handed out in turn, so that the interleaved lines
// of several entries can be told apart.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace startlets {

// The error badge at the start of every error line: "ERROR:" on bright red.
inline constexpr std::string_view kErrorPrefix = "\x1b[0;101mERROR:\x1b[0m ";

// The colours of messages.
inline constexpr std::string_view kGreen = "\x1b[1;92m";
inline constexpr std::string_view kYellow = "\x1b[1;93m";
inline constexpr std::string_view kReset = "\x1b[0m";

// The palette in ascending order: 186 indices that read well on both dark
// and light backgrounds.
extern const std::array<int, 186> kPalette;

// Hands out colours from one shuffled copy of the palette. Not thread-safe:
// only the thread that sets up the runners uses it.
class ColorSequence {
 public:
  // `seed` drives the one shuffle of this sequence.
  explicit ColorSequence(std::uint64_t seed);

  // "\x1b[1;4;38;5;<N>m" (bold, underlined, foreground N) for the next
  // palette position; wraps after 186 calls without shuffling again.
  std::string next();

 private:
  std::array<int, 186> colors_;
  std::int64_t colorsIndex_ = -1;
  bool shuffled_ = false;
  std::mt19937_64 random_;
};

// The process-wide sequence, seeded unpredictably at its first use.
std::string GenerateRandomAnsiColor();

}  // namespace startlets
