// Prints the name of every window action of the table, one a line, for the
// schema test, which compares them with the schema's list of action names.
#include <cstdio>

#include "startlets/desktop/window_actions.hpp"

int main() {
  for (const startlets::WindowAction& action : startlets::windowActions()) {
    std::printf("%.*s\n", static_cast<int>(action.name.size()), action.name.data());
  }
  return 0;
}
