#include "startlets/win32/shortcut_win32.hpp"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

#include "startlets/launch/shortcut.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

Error comError(HRESULT result) { return Error{systemMessage(static_cast<DWORD>(result))}; }

// The longest text a shortcut field can hold, with its terminating zero.
constexpr int kFieldLength = 32768;

// The first bytes of the file, as many as a shortcut's header has; fewer
// when the file is shorter or cannot be read.
std::string headerOf(const std::wstring& path) {
  OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string bytes(0x4C, '\0');
  DWORD read = 0;
  if (!file.valid() ||
      !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
    read = 0;
  }
  bytes.resize(read);
  return bytes;
}

}  // namespace

Result<ShortcutTarget> readShortcut(const std::string& path) {
  // The link object loads a file by its full path only.
  const std::wstring given = widen(path);
  std::wstring full(GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD length =
      full.empty()
          ? 0
          : GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return Error{systemMessage(GetLastError())};
  full.resize(length);
  // The component and shell libraries load with the first shortcut.
  auto functions = shellFunctions();
  if (!functions) return functions.error();
  const ShellFunctions& shell = *functions.value();
  const ComScope com(shell);
  if (!com.usable()) return comError(com.result());
  ComPointer<IShellLinkW> link;
  HRESULT result = shell.CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IShellLinkW, link.out());
  if (FAILED(result)) return comError(result);
  ComPointer<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, file.out());
  if (FAILED(result)) return comError(result);
  result = file->Load(full.c_str(), STGM_READ);
  if (FAILED(result)) return comError(result);

  std::vector<wchar_t> buffer(kFieldLength, L'\0');
  const auto field = [&](HRESULT got) -> Result<std::string> {
    if (FAILED(got)) return comError(got);
    if (got != S_OK) return std::string();  // S_FALSE: nothing of that kind
    buffer.back() = L'\0';
    return narrow(buffer.data());
  };
  ShortcutTarget shortcut;
  buffer[0] = L'\0';
  auto target = field(link->GetPath(buffer.data(), kFieldLength, nullptr, 0));
  if (!target) return target.error();
  shortcut.target = target.value();
  buffer[0] = L'\0';
  auto arguments = field(link->GetArguments(buffer.data(), kFieldLength));
  if (!arguments) return arguments.error();
  shortcut.arguments = arguments.value();
  buffer[0] = L'\0';
  auto workdir = field(link->GetWorkingDirectory(buffer.data(), kFieldLength));
  if (!workdir) return workdir.error();
  shortcut.workdir = workdir.value();
  // The show command comes from the file's header, where the link object
  // reads it too: some implementations of the object (Wine's) leave it at
  // normal on load.
  if (auto show = showCommandOfShortcutHeader(headerOf(full))) {
    shortcut.showCommand = *show;
  } else {
    result = link->GetShowCmd(&shortcut.showCommand);
    if (FAILED(result)) return comError(result);
  }
  return shortcut;
}

}  // namespace startlets::win32
