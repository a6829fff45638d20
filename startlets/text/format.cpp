#include "startlets/text/format.hpp"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace startlets {

TextBuilder& TextBuilder::appendSigned(std::int64_t n) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out_.append(buffer, result.ptr);
  return *this;
}

TextBuilder& TextBuilder::appendUnsigned(std::uint64_t n) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out_.append(buffer, result.ptr);
  return *this;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(items[i]);
  }
  out.push_back(']');
  return out;
}

std::string listText(const OptionalList& list) {
  return list ? listText(*list) : std::string("[]");
}

std::string handleListText(const std::vector<std::uintptr_t>& handles) {
  TextBuilder b;
  b << '[';
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (i > 0) b << ' ';
    b << static_cast<std::uint64_t>(handles[i]);
  }
  b << ']';
  return std::move(b).str();
}

std::string entryFieldsText(const Entry& e) {
  return concat("{Name:", e.Name, " Path:", e.Path, " Disabled:", boolText(e.Disabled),
                " Procname:", e.Procname, " Procs:", listText(e.Procs),
                " ProcsAction:", e.ProcsAction, " Flags:", listText(e.Flags),
                " Workdir:", e.Workdir, " Action:", e.Action,
                " ActionParams:", listText(e.ActionParams), " ActionDelay:", e.ActionDelay, "}");
}

std::string entryValuesText(const Entry& e) {
  return concat("{", e.Name, " ", e.Path, " ", boolText(e.Disabled), " ", e.Procname, " ",
                listText(e.Procs), " ", e.ProcsAction, " ", listText(e.Flags), " ", e.Workdir, " ",
                e.Action, " ", listText(e.ActionParams), " ", e.ActionDelay, "}");
}

std::string rectFieldsText(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) {
  return concat("{Left:", left, " Top:", top, " Right:", right, " Bottom:", bottom, "}");
}

std::string addressText(const void* address) {
  char buffer[2 + 16];
  auto value = reinterpret_cast<std::uintptr_t>(address);
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(value), 16);
  return "0x" + std::string(buffer, result.ptr);
}

std::string delaySecondsText(std::int64_t milliseconds) {
  // Whole seconds and the remainder, both exact in int64 for every input.
  const std::int64_t wholeSeconds = milliseconds / 1000;
  const std::int64_t remainderNanos = (milliseconds % 1000) * 1000000;
  const double seconds =
      static_cast<double>(wholeSeconds) + static_cast<double>(remainderNanos) / 1e9;
  // to_chars with a precision rounds the exact binary value correctly.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace startlets
