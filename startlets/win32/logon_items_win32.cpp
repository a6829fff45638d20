/*
 * Collects logon entries from three Run keys and two Startup folders into one LogonItems, to which
 * the two readers append in turn. Each reader first gathers and sorts the names of its place, then
 * builds an item for each name it keeps and asks switchedOff for its state. A place that cannot be
 * opened or listed adds a line to unreadablePlaces and the next place is still read, while a
 * single value that cannot be read stays in the list with the reason in its unreadable field.
 */
#include "startlets/win32/logon_items_win32.hpp"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "startlets/text/format.hpp"
#include "startlets/win32/logon_registration.hpp"
#include "startlets/win32/registry_win32.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/startup_approval.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A Run key: its hive and registry view, how people write it, and the
// StartupApproved key that the Startup tab switches its values in.
struct RunKey {
  HKEY root;
  REGSAM view;
  const char* shown;
  const wchar_t* approvedIn;
};

// A Startup folder: its known folder and its name in the messages.
struct StartupFolder {
  // A reference, so the id must outlive this struct; the FOLDERID constants last as long as the
  // process.
  const KNOWNFOLDERID& id;
  const char* name;
};

bool lessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The ordinal comparison does not depend on the user's locale, so the order is the same on every
  // machine. The sizes are passed because a registry value name may contain null characters.
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

bool equalIgnoringCase(const std::wstring& a, const wchar_t* b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// Whether the Startup tab switched the item `name` off: its value under
// StartupApproved\<approvedIn> of either hive says so. A value that cannot
// be read says nothing.
bool switchedOff(const wchar_t* approvedIn, const std::wstring& name) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const Result<bool> off = switchedOffInStartupTab(root, approvedIn, name);
    if (off && off.value()) return true;
  }
  return false;
}

// The names of the values of `key`, sorted.
Result<std::vector<std::wstring>> valueNames(HKEY key) {
  std::vector<std::wstring> names;
  DWORD longest = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &longest, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return Error{systemMessage(static_cast<DWORD>(status))};
  // The reported length leaves out the terminating null, which RegEnumValueW needs room for: a
  // longest name of 8 characters gives a buffer of 9.
  std::wstring name(longest + 1, L'\0');
  for (DWORD index = 0;;) {
    // Set anew for each call: it goes in as the buffer's size with the null and comes back as the
    // name's length without it.
    DWORD length = static_cast<DWORD>(name.size());
    status = RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {  // a longer name came meanwhile
      // The index stays as it is, so the same value is asked for again with twice the room, for
      // example 18 characters after 9.
      name.assign(name.size() * 2, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS) return Error{systemMessage(static_cast<DWORD>(status))};
    names.emplace_back(name.data(), length);
    ++index;
  }
  std::sort(names.begin(), names.end(), lessIgnoringCase);
  return names;
}

void readRunKey(const RunKey& run, bool isUserKey, LogonItems& out) {
  OwnedKey key;
  const LSTATUS status = RegOpenKeyExW(run.root, kRunKey, 0, KEY_QUERY_VALUE | run.view, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return;
  if (status != ERROR_SUCCESS) {
    out.unreadablePlaces.push_back(
        concat(run.shown, ": ", systemMessage(static_cast<DWORD>(status))));
    return;
  }
  auto names = valueNames(key.get());
  if (!names) {
    out.unreadablePlaces.push_back(concat(run.shown, ": ", names.error().message));
    return;
  }
  for (const std::wstring& name : names.value()) {
    // Skipped in the user's key only: a value of the same name in a machine key is listed like the
    // rest.
    if (isUserKey && equalIgnoringCase(name, kRegistrationValueName)) continue;
    LogonItem item;
    item.place = run.shown;
    // The label is for the item alone; the lookups below still use the real, empty name, which is
    // how the registry addresses a key's default value.
    item.name = name.empty() ? "(Default)" : narrow(name);
    item.switchedOff = switchedOff(run.approvedIn, name);
    // The null subkey reads from the open key itself, which keeps the registry view it was opened
    // with. The flags admit the two text types only, so a number or binary value fails with
    // ERROR_UNSUPPORTED_TYPE and gets its own wording.
    auto value =
        readRegistryValue(key.get(), nullptr, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ);
    if (!value) {
      item.unreadable = value.error().status == ERROR_UNSUPPORTED_TYPE
                            ? "it is not a text value"
                            : systemMessage(static_cast<DWORD>(value.error().status));
    } else if (!value.value()) {
      continue;  // removed meanwhile
    } else {
      item.text = narrow(registryText(*value.value()));
      item.expandable = value.value()->type == REG_EXPAND_SZ;
    }
    out.items.push_back(std::move(item));
  }
}

void readStartupFolder(const StartupFolder& folder, LogonItems& out) {
  // The component and shell libraries load with the first folder.
  auto functions = shellFunctions();
  if (!functions) {
    out.unreadablePlaces.push_back(concat(folder.name, ": ", functions.error().message));
    return;
  }
  const ShellFunctions& shell = *functions.value();
  PWSTR found = nullptr;
  // With KF_FLAG_DONT_VERIFY the path comes back even if the folder does not exist; the search
  // below then finds nothing and returns without a report.
  const HRESULT result =
      shell.SHGetKnownFolderPath(folder.id, KF_FLAG_DONT_VERIFY, nullptr, &found);
  if (FAILED(result)) {
    // The caller has to free the buffer whether or not the call succeeded; CoTaskMemFree ignores
    // null.
    shell.CoTaskMemFree(found);
    out.unreadablePlaces.push_back(
        concat(folder.name, ": ", systemMessage(static_cast<DWORD>(result))));
    return;
  }
  const std::wstring path(found);
  shell.CoTaskMemFree(found);

  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    out.unreadablePlaces.push_back(
        concat(folder.name, " ", narrow(path), ": ", systemMessage(error)));
    return;
  }
  do {
    // This also drops the "." and ".." entries. In a do-while loop, continue goes on to the
    // condition, so the next file is still fetched.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::wstring name = data.cFileName;
    if (equalIgnoringCase(name, L"desktop.ini")) continue;
    names.push_back(name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  std::sort(names.begin(), names.end(), lessIgnoringCase);

  for (const std::wstring& name : names) {
    LogonItem item;
    item.kind = LogonItem::Kind::startupFile;
    item.place = narrow(path);
    item.name = narrow(name);
    item.text = narrow(path + L"\\" + name);
    item.switchedOff = switchedOff(L"StartupFolder", name);
    out.items.push_back(std::move(item));
  }
}

}  // namespace

LogonItems readLogonItems() {
  // The order of the rows is the order of import. The third row opens the same kRunKey path as the
  // second, and its 32-bit view leads to the WOW6432Node key that the shown text spells out.
  const RunKey runKeys[] = {
      {HKEY_CURRENT_USER, KEY_WOW64_64KEY,
       "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Run"},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY,
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Run"},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY,
       "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
       L"Run32"},
  };
  const StartupFolder folders[] = {
      {FOLDERID_Startup, "the user's Startup folder"},
      {FOLDERID_CommonStartup, "the common Startup folder"},
  };
  LogonItems items;
  for (const RunKey& run : runKeys) readRunKey(run, run.root == HKEY_CURRENT_USER, items);
  for (const StartupFolder& folder : folders) readStartupFolder(folder, items);
  return items;
}

}  // namespace startlets::win32
