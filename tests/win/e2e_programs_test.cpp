// The two programs of a release: startlets.exe for the console and
// startletsw.exe for the GUI subsystem (logon runs). Their PE headers, their
// version (output and version resource) against the VERSION file, and what
// the windowless one writes to main.log.
#include <algorithm>
#include <cstdint>

#include "program_runs.hpp"

namespace startlets::e2e {
namespace {

// One table of two rows drives all three tests, so a row holds both the file to examine and the
// values expected of it. The header test reads the image's raw bytes, the version test runs the
// program and then asks the Windows version API about the same file, and the log test runs it over
// a small configuration and compares its output with main.log. SCOPED_TRACE puts the row's file
// name into a failure.
struct Program {
  const char* file;
  std::uint16_t subsystem;  // IMAGE_SUBSYSTEM_WINDOWS_GUI 2, _CUI 3
  const char* description;
};
const Program kPrograms[] = {
    {"startlets.exe", 3, "startlets, console program"},
    {"startletsw.exe", 2, "startlets, windowless program for logon runs"},
};

std::string programPath(const Program& program) {
  return programsUnderTest() + "\\" + program.file;
}

// Goes from the highest address down, so the byte at `at` ends up lowest: 0B 02 gives 0x02, then
// 0x020B. The cast to unsigned char keeps bytes from 0x80 up from sign-extending over the bits
// already gathered. Reading past the end throws from at() instead of returning garbage.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

TEST(ProgramsE2e, PeHeaderNamesTheConsoleAndTheGuiSubsystem) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.file);
    const std::string image = readWhole(programPath(program));
    // The DOS header takes 0x40 bytes and ends with the four of e_lfanew, so the read at 0x3C is
    // in range.
    ASSERT_GT(image.size(), 0x40u);
    EXPECT_EQ(image.substr(0, 2), "MZ");
    const std::uint32_t pe = littleEndian(image, 0x3C, 4);  // e_lfanew
    // 24 is the signature (4) plus the file header (20); 70 reaches just past the two-byte
    // subsystem field at offset 68 of the optional header.
    ASSERT_LT(pe + 24 + 70, image.size());
    // The explicit length keeps the two NULs, at which the literal would otherwise end.
    EXPECT_EQ(image.substr(pe, 4), std::string("PE\0\0", 4));
    const std::size_t optionalHeader = pe + 4 + 20;             // after the file header
    EXPECT_EQ(littleEndian(image, optionalHeader, 2), 0x20bu);  // PE32+: 64-bit
    EXPECT_EQ(littleEndian(image, optionalHeader + 68, 2), program.subsystem);
  }
}

// The string `name` of the version resource, in its first translation.
std::string versionString(const std::vector<char>& resource, const std::string& name) {
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  UINT size = 0;
  // On success the pointer leads into `resource` itself, so nothing is freed and the vector must
  // outlive it. The size is in bytes here; less than one pair means there is no translation to
  // read.
  if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &size) ||
      size < sizeof(Translation)) {
    return "<no translation>";
  }
  wchar_t path[128];
  swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
           translation->codePage, widen(name).c_str());
  wchar_t* text = nullptr;
  if (!VerQueryValueW(resource.data(), path, reinterpret_cast<void**>(&text), &size)) {
    return "<missing>";
  }
  // For a string value the size counts characters with the closing NUL: "startlets" gives 10, of
  // which 9 are kept. The test for 0 keeps the subtraction from wrapping.
  return narrow(std::wstring(text, size > 0 ? size - 1 : 0));
}

TEST(ProgramsE2e, VersionOutputAndResourceFollowTheVersionFile) {
  // Line ends are cut because the text is compared whole, below, with strings that have none.
  std::string version = readWhole(windowsPath(STARTLETS_SOURCE_DIR) + "\\VERSION");
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << version;

  Scratch dir;
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.file);
    const std::string exe = programPath(program);
    Output run = runProgram(exe, {"--version"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "startlets " + version + "\n");
    EXPECT_EQ(run.err, "");

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(widen(exe).c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> resource(size);
    ASSERT_TRUE(GetFileVersionInfoW(widen(exe).c_str(), 0, size, resource.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(
        VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each field packs two 16-bit parts: 1.2.3 gives 0x00010002 here and 0x00030000 in the LS
    // field, whose fourth part stays 0.
    EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwProductVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const char*, std::string> strings[] = {
        {"FileVersion", version},           {"ProductVersion", version},
        {"ProductName", "startlets"},       {"FileDescription", program.description},
        {"OriginalFilename", program.file}, {"LegalCopyright", "MIT licence"},
    };
    for (const auto& [name, expected] : strings) {
      EXPECT_EQ(versionString(resource, name), expected) << name;
    }
  }
}

TEST(ProgramsE2e, WindowlessProgramWritesTheEntryLinesToMainLogToo) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.file);
    Scratch dir;
    const std::string probe = dir.copyOf(consoleProbeExe(), "logprobe.exe");
    writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Probe","path":")" +
                                           forwardSlashes(probe) + R"("},{"name":"Off","path":")" +
                                           forwardSlashes(probe) + R"(","disabled":true}]})");
    Output run = runProgram(programPath(program), {}, dir.path(),
                            {"PROBE_RECORD=" + (dir / "probe.txt")}, {"STARTLETS_PATH"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(waitForLine(dir / "probe.txt", "done"));

    // Entry lines ("Probe: ...") are on standard output in both programs.
    const std::string entryLine = "Processing startlet";
    EXPECT_TRUE(hasMessage(run.out, entryLine)) << run.out;
    // Sorted because the comparison is about which lines there are, not their order, and
    // std::includes requires it. Repeats survive sorting, so a line logged twice but printed once
    // fails either branch.
    std::vector<std::string> out = splitLines(run.out), log = splitLines(run.log);
    std::sort(out.begin(), out.end());
    std::sort(log.begin(), log.end());
    if (program.subsystem == 2) {
      // Without a console main.log tells the whole story: every line, once.
      EXPECT_EQ(log, out);
    } else {
      // Holds beside the check for "Processing startlets" below only as long as hasMessage does
      // not accept a mere beginning of a message.
      EXPECT_FALSE(hasMessage(run.log, entryLine)) << run.log;
      EXPECT_TRUE(std::includes(out.begin(), out.end(), log.begin(), log.end())) << run.log;
      EXPECT_TRUE(hasMessage(run.log, "Processing startlets")) << run.log;
    }
  }
}

}  // namespace
}  // namespace startlets::e2e
