// The hot key that puts the windows back: read from the configuration's
// "hotkey" text into the system's modifier flags and virtual-key code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "startlets/result.hpp"

namespace startlets {

// The modifier flags as the system's hot-key registration takes them.
inline constexpr std::uint32_t kHotKeyAlt = 1;
inline constexpr std::uint32_t kHotKeyCtrl = 2;
inline constexpr std::uint32_t kHotKeyShift = 4;
inline constexpr std::uint32_t kHotKeyWin = 8;

struct HotKey {
  std::uint32_t modifiers = 0;  // kHotKeyAlt | kHotKeyCtrl | ...
  // 'A'..'Z', '0'..'9', or F1 0x70 .. F24 0x87.
  std::uint32_t virtualKey = 0;
  // Written the one way: the modifiers as Ctrl, Alt, Shift, Win in that
  // order, then the key in upper case ("Ctrl+Alt+L", "Shift+Win+F12").
  std::string text;

  bool operator==(const HotKey&) const = default;
};

// Reads "Ctrl+Alt+L": one or more of the modifiers Ctrl, Alt, Shift and Win,
// each at most once and in any order, then one key (A-Z, 0-9, F1-F24), joined
// by "+", without regard to case; spaces around a part are allowed. The error
// quotes the text and says what is wrong with it.
Result<HotKey> parseHotKey(std::string_view text);

}  // namespace startlets
