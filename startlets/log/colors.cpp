/*
 * Builds the palette of entry colours and hands it out in random order. GenerateRandomAnsiColor
 * owns the one process-wide ColorSequence, which copies kPalette, shuffles the copy on the first
 * next() and then walks round it.
 */
#include "startlets/log/colors.hpp"

#include <chrono>
#include <utility>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Both ends of a range are included, and the ranges must fill the 186 slots exactly: 30 + 1 + 4 +
// 5 + 28 + 42 + 5 + 29 + 3 + 34 + 5. Fewer would leave zeros at the end.
constexpr std::array<int, 186> buildPalette() {
  constexpr std::pair<int, int> ranges[] = {{22, 51},   {57, 57},   {62, 65},   {67, 71},
                                            {74, 101},  {103, 144}, {148, 152}, {154, 182},
                                            {184, 186}, {190, 223}, {226, 230}};
  std::array<int, 186> palette{};
  std::size_t at = 0;
  for (const auto& [first, last] : ranges) {
    for (int index = first; index <= last; ++index) palette[at++] = index;
  }
  return palette;
}

// Uniform integer in [0, bound) without the bias of a plain modulo.
std::uint64_t uniformBelow(std::mt19937_64& random, std::uint64_t bound) {
  // A multiple of bound, which must not be 0. For bound 10 UINT64_MAX ends in 615 and the limit in
  // 610; draws from the limit up are thrown away, so each remainder is equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  std::uint64_t value;
  do {
    value = random();
  } while (value >= limit);
  return value % bound;
}

std::uint64_t unpredictableSeed() {
  std::random_device device;
  const std::uint64_t fromDevice = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  // Mixed with the clock in case the device is deterministic on some runtime.
  const auto ticks = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  return fromDevice ^ (ticks * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

const std::array<int, 186> kPalette = buildPalette();

ColorSequence::ColorSequence(std::uint64_t seed) : colors_(kPalette), random_(seed) {}

std::string ColorSequence::next() {
  if (!shuffled_) {
    // Fisher-Yates: every permutation equally likely.
    for (std::size_t i = colors_.size() - 1; i > 0; --i) {
      std::swap(colors_[i], colors_[uniformBelow(random_, i + 1)]);
    }
    shuffled_ = true;
  }
  // The index starts at -1, so the first call takes slot 0, and the 187th takes it again.
  ++colorsIndex_;
  const int color = colors_[static_cast<std::size_t>(colorsIndex_ % 186)];
  return concat("\x1b[1;4;38;5;", color, "m");
}

std::string GenerateRandomAnsiColor() {
  static ColorSequence sequence(unpredictableSeed());
  return sequence.next();
}

}  // namespace startlets
