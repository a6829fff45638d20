// The programs' icon: both programs carry the committed startlets.ico as
// their first icon group (resource 1), every size of it byte for byte, and
// the shell finds it there as Explorer does for the files.
#include <cstring>

#include "e2e_harness.hpp"
// The shell's icon extraction needs <windows.h> first.
#include <shellapi.h>

namespace startlets::e2e {
namespace {

// The images of an icon file (its directory's entries, in order).
std::vector<std::string> imagesOfIconFile(const std::string& bytes) {
  std::vector<std::string> images;
  if (bytes.size() < 6) return images;
  std::uint16_t count = 0;
  std::memcpy(&count, bytes.data() + 4, 2);
  for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
    std::uint32_t size = 0, offset = 0;
    std::memcpy(&size, bytes.data() + 6 + 16 * i + 8, 4);
    std::memcpy(&offset, bytes.data() + 6 + 16 * i + 12, 4);
    images.push_back(bytes.substr(offset, size));
  }
  return images;
}

#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

std::string resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  const void* data = LockResource(LoadResource(module, found));
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

BOOL CALLBACK firstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR result) {
  *reinterpret_cast<LPWSTR*>(result) = name;
  return FALSE;
}

TEST(ProgramIcon, BothProgramsCarryTheIconAsTheirFirstIconGroup) {
  const std::string icoPath = windowsPath(STARTLETS_SOURCE_DIR) + "\\startlets\\win32\\startlets.ico";
  const std::vector<std::string> images = imagesOfIconFile(readWhole(icoPath));
  ASSERT_EQ(images.size(), 4u) << icoPath;
  for (const std::string& exe : {startletsExe(), startletswExe()}) {
    SCOPED_TRACE(exe);
    HMODULE module = LoadLibraryExW(widen(exe).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    LPWSTR first = nullptr;
    EnumResourceNamesW(module, RT_GROUP_ICON, firstName, reinterpret_cast<LONG_PTR>(&first));
    EXPECT_TRUE(IS_INTRESOURCE(first) && reinterpret_cast<ULONG_PTR>(first) == 1)
        << "the first icon group is not resource 1";

    const std::string group = resourceBytes(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    std::uint16_t count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    ASSERT_EQ(count, images.size());
    std::vector<int> widths;
    for (std::size_t i = 0; i < count; ++i) {
      GroupEntry entry{};
      std::memcpy(&entry, group.data() + 6 + sizeof entry * i, sizeof entry);
      widths.push_back(entry.width == 0 ? 256 : entry.width);
      EXPECT_EQ(resourceBytes(module, MAKEINTRESOURCEW(entry.id), RT_ICON), images[i])
          << "image " << i;
    }
    EXPECT_EQ(widths, (std::vector<int>{16, 32, 48, 256}));

    HANDLE small = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    EXPECT_NE(small, nullptr) << GetLastError();
    if (small) DestroyIcon(static_cast<HICON>(small));
    FreeLibrary(module);

    // One icon in the file, and the shell draws it in both sizes.
    EXPECT_EQ(ExtractIconExW(widen(exe).c_str(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr, smallShell = nullptr;
    ExtractIconExW(widen(exe).c_str(), 0, &large, &smallShell, 1);
    EXPECT_NE(large, nullptr);
    EXPECT_NE(smallShell, nullptr);
    if (large) DestroyIcon(large);
    if (smallShell) DestroyIcon(smallShell);
  }
}

}  // namespace
}  // namespace startlets::e2e
