// The --check report: what a run would do, entry by entry, with nothing
// started and no window touched.
#include <gtest/gtest.h>

#include "run_harness.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/commands/check_report.hpp"

namespace startlets::testing {
namespace {

// The tests here fill an in-memory desktop with processes, files, shortcuts and a JSON
// configuration, run the check once through checkConfiguration, and compare its status, report and
// error text. The desktop must be complete before that call, since the report describes the state
// found then. Three outcomes recur: status 0 when no entry would fail, 4 when at least one would,
// and kExitDriverFailed with an empty report when the configuration itself is refused.
TEST(CheckReport, DescribesEveryEntryAndStartsNothing) {
  FakeDesktop desktop;
  // Two processes share the name so that the report has to list both pids. No notepad.exe is among
  // them, which is why 'Notes' and 'Gone' read as not running.
  desktop.processes = {processEntry(32, 4, u"mines.exe"), processEntry(48, 4, u"mines.exe")};
  // Carries 32, the pid of the first mines.exe, so there is a window that the click of 'Mines'
  // could reach if the check acted on it.
  desktop.windows = {{1001, 32, true, {}}};
  desktop.env = {"SystemRoot=C:\\Windows"};
  configure(desktop, R"({"entries":[
      {"name":"Notes","path":"C:/w/notepad.exe","flags":["a b"],"workdir":"C:/w","action":"hide",
       "actiondelay":2500,"windowtitle":"*Notes*","waitwindow":10000},
      {"name":"Mines","path":"C:/w/mines.exe","procname":"mines.exe","action":"click",
       "actionparams":["85","150"],"watch":3000},
      {"name":"Gone","path":"C:/w/notepad.exe","workdir":"D:/gone","flags":["x\u0000y"]},
      {"name":"Off","path":"C:/w/notepad.exe","disabled":true}]})",
            {"C:/w/notepad.exe", "C:/w/mines.exe"});
  // Set separately because configure marks its listed paths as plain files. D:/gone is left out on
  // purpose and produces the warning of entry 3.
  desktop.files["C:/w"] = FileKind::directory;
  // The registration text is printed as given, just above the closing line. Tests that pass none
  // expect no such line.
  const CheckOutput result = checkConfiguration(desktop, std::string("Logon registration: none"));
  // The 4 comes from 'Gone', whose NUL character rules out the start. Its missing working
  // directory is only a warning.
  EXPECT_EQ(result.status, 4) << result.err;
  // An entry that would fail is part of the report and leaves the error channel empty.
  EXPECT_EQ(result.err, "");
  // Times in the configuration are milliseconds and are shown in seconds with two decimals: 2500
  // becomes 2.50. The "would start" line joins the words with bare blanks, while the command line
  // shows the quoting, "a b". 'Mines' has no program lines because nothing would be started, and
  // 'Gone' has none because its start would fail.
  EXPECT_EQ(result.report,
            "Configuration startlets.json: 4 entries\n"
            "Entry 1 'Notes': not running, would start 'C:/w/notepad.exe a b'\n"
            "    program: C:/w/notepad.exe\n"
            "    command line: C:/w/notepad.exe \"a b\"\n"
            "    working directory: C:/w\n"
            "    then: wait 2.50 seconds\n"
            "    only windows titled '*Notes*'\n"
            "    wait up to 10.00 seconds for a matching window\n"
            "    windows: minimise\n"
            "Entry 2 'Mines': already running with pids: 32 48\n"
            "    windows: click at 85, 150 from the top-left corner\n"
            "    then watch 3.00 seconds for new and restored windows\n"
            "Entry 3 'Gone': not running, would start 'C:/w/notepad.exe x\\u0000y'\n"
            "    warning: working directory 'D:/gone' does not exist; the program would start "
            "in the current one\n"
            "    the start would fail: CreateProcess C:/w/notepad.exe: argument 1 (x\\u0000y) "
            "contains a NUL character\n"
            "    windows: nothing (no action)\n"
            "Entry 4 'Off': disabled\n"
            "Logon registration: none\n"
            "1 entry would fail. Nothing was started.\n");
  EXPECT_TRUE(desktop.launches().empty());
  // The search with start position 0 matches only at the beginning of a recorded call, so this
  // rejects calls named ShowWindow or PostMessage, not calls that mention them later in their
  // text.
  for (const std::string& call : desktop.calls()) {
    EXPECT_EQ(call.rfind("ShowWindow", 0), std::string::npos) << call;
    EXPECT_EQ(call.rfind("PostMessage", 0), std::string::npos) << call;
  }
}

// Covers a shortcut taken as it is, one partly overridden by its entry, one that cannot be read,
// and one reached through an environment variable.
TEST(CheckReport, ShowsWhatAShortcutResolvesTo) {
  FakeDesktop desktop;
  desktop.env = {"SystemRoot=C:\\Windows", "LINKS=C:/s", "TOOLS=C:/t"};
  // %LINKS%/Var.lnk must expand to C:/s/Var.lnk, the spelling used both in the list of existing
  // files and in the shortcut table below.
  configure(desktop, R"({"entries":[
      {"name":"Link","path":"C:/s/Link.lnk"},
      {"name":"Own","path":"C:/s/Link.lnk","workdir":"C:/w","startstate":"maximized"},
      {"name":"Broken","path":"C:/s/Broken.lnk"},
      {"name":"Var","path":"%LINKS%/Var.lnk"}]})",
            {"C:/s/Link.lnk", "C:/s/Broken.lnk", "C:/s/Var.lnk"});
  desktop.files["C:/w"] = FileKind::directory;
  desktop.files["C:/t"] = FileKind::directory;
  // Spelled with backslashes like the shortcuts' targets. Without this file the three readable
  // shortcuts would point to a target that does not exist, which makes a start fail.
  desktop.files["C:\\t\\tool.exe"] = FileKind::file;
  // Target, arguments, working directory and show command, in that order. The report words the
  // show command: 7 as minimised here, 3 as maximised for Var.lnk.
  desktop.shortcuts["C:/s/Link.lnk"] = {"C:\\t\\tool.exe", "--a \"b c\"", "C:/t", 7};
  // Makes reading this shortcut fail with the given text. The report still names the .lnk itself
  // as what would be started, since no target is known.
  desktop.shortcutFailures["C:/s/Broken.lnk"] = "Unspecified error";
  // The path is expanded before the shortcut is read; the shortcut's
  // working directory is expanded too, its arguments are passed on as written.
  desktop.shortcuts["C:/s/Var.lnk"] = {"C:\\t\\tool.exe", "%TOOLS%", "%TOOLS%", 3};
  const CheckOutput result = checkConfiguration(desktop);
  // Only 'Broken' accounts for the 4.
  EXPECT_EQ(result.status, 4) << result.err;
  // A shortcut's arguments are one string and keep their own quotes, so --a "b c" looks the same
  // in the "would start" line and the command line. For 'Own' the shortcut's values are still
  // listed, each with a note that the entry's value applies, and the lines below show the result:
  // C:/w and show command 3. For 'Var', %TOOLS% becomes C:/t as a directory but stays as written
  // among the arguments.
  EXPECT_EQ(result.report,
            "Configuration startlets.json: 4 entries\n"
            "Entry 1 'Link': not running, would start 'C:\\t\\tool.exe --a \"b c\"'\n"
            "    shortcut 'C:/s/Link.lnk' resolves to\n"
            "        target: C:\\t\\tool.exe\n"
            "        arguments: --a \"b c\"\n"
            "        working directory: C:/t\n"
            "        show command: minimised\n"
            "    program: C:\\t\\tool.exe\n"
            "    command line: C:\\t\\tool.exe --a \"b c\"\n"
            "    working directory: C:/t\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 2 'Own': not running, would start 'C:\\t\\tool.exe --a \"b c\"'\n"
            "    shortcut 'C:/s/Link.lnk' resolves to\n"
            "        target: C:\\t\\tool.exe\n"
            "        arguments: --a \"b c\"\n"
            "        working directory: C:/t (the entry's workdir applies)\n"
            "        show command: minimised (the entry's startstate applies)\n"
            "    program: C:\\t\\tool.exe\n"
            "    command line: C:\\t\\tool.exe --a \"b c\"\n"
            "    working directory: C:/w\n"
            "    start state: maximized (show command 3)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 3 'Broken': not running, would start 'C:/s/Broken.lnk'\n"
            "    the start would fail: shortcut C:/s/Broken.lnk: Unspecified error\n"
            "    windows: nothing (no action)\n"
            "Entry 4 'Var': not running, would start 'C:\\t\\tool.exe %TOOLS%'\n"
            "    shortcut 'C:/s/Var.lnk' resolves to\n"
            "        target: C:\\t\\tool.exe\n"
            "        arguments: %TOOLS%\n"
            "        working directory: C:/t\n"
            "        show command: maximised\n"
            "    program: C:\\t\\tool.exe\n"
            "    command line: C:\\t\\tool.exe %TOOLS%\n"
            "    working directory: C:/t\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "1 entry would fail. Nothing was started.\n");
}

// Documents, folders and URLs: how each would be opened and with which
// program; one whose program runs already is adopted, unless "adopt" is
// false; a URL passes the path check.
TEST(CheckReport, ShowsHowADocumentFolderOrUrlWouldBeOpenedAndWithWhichProgram) {
  FakeDesktop desktop;
  desktop.env = {"SystemRoot=C:\\Windows"};
  // This is the program associated with https below, so 'Web' finds it running and adopts it,
  // while 'Web anew' has "adopt": false and would open its address regardless.
  desktop.processes = {processEntry(600, 4, u"browser.exe")};
  // Documents are looked up by extension with its dot, URLs by scheme without a colon. No row
  // exists for .xyz, which sends 'Odd' through the shell.
  desktop.associations = {{".txt", "C:\\Tools\\notes.exe"}, {"https", "C:\\Apps\\browser.exe"}};
  configure(desktop, R"({"entries":[
      {"name":"Notes","path":"C:/d/notes.txt","flags":["a b"]},
      {"name":"Projects","path":"C:/d/projects","startstate":"maximized"},
      {"name":"Web","path":"https://intranet/start"},
      {"name":"Web anew","path":"https://intranet/other","adopt":false},
      {"name":"Odd","path":"C:/d/odd.xyz"}]})",
            {"C:/d/notes.txt", "C:/d/odd.xyz"});
  // Being a directory is what makes 'Projects' a folder opened in explorer.exe. It cannot go in
  // the list above, which creates plain files.
  desktop.files["C:/d/projects"] = FileKind::directory;
  const CheckOutput result = checkConfiguration(desktop);
  // A document without an associated program is not counted as a failure, so 'Odd' leaves the
  // status at 0.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.report,
            "Configuration startlets.json: 5 entries\n"
            "Entry 1 'Notes': not running, would open the document 'C:/d/notes.txt' with "
            "C:\\Tools\\notes.exe\n"
            "    parameters: \"a b\"\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 2 'Projects': not running, would open the folder 'C:/d/projects' in "
            "explorer.exe\n"
            "    working directory: (the current one)\n"
            "    start state: maximized (show command 3)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 3 'Web': already running with pids: 600\n"
            "    would not open 'https://intranet/start' with C:\\Apps\\browser.exe, which runs "
            "already (\"adopt\": false opens it all the same)\n"
            "    windows: nothing (no action)\n"
            "Entry 4 'Web anew': not adopting, would open 'https://intranet/other' with "
            "C:\\Apps\\browser.exe\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 5 'Odd': not running, would open the document 'C:/d/odd.xyz' through the "
            "shell, which names no program for it: No application is associated with the "
            "specified file for this operation.\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "The configuration is valid and every path exists. Nothing was started.\n");
  // Opening through the shell is recorded apart from program launches, so it needs a check of its
  // own.
  EXPECT_TRUE(desktop.shellOpened.empty());
}

// A shortcut that the run could not start is no "would start" with exit 0
// and a run that then fails: the check says that the start would fail.
TEST(CheckReport, AShortcutWhoseTargetCannotStartWouldFail) {
  FakeDesktop desktop;
  desktop.env = {"SystemRoot=C:\\Windows"};
  // C:\t\Other.lnk is listed as existing, so 'Chain' can fail only for what its target is.
  // C:\t\gone.exe is not listed, so 'Gone' fails because its target is missing.
  configure(desktop, R"({"entries":[
      {"name":"Gone","path":"C:/s/Gone.lnk"},
      {"name":"Chain","path":"C:/s/Chain.lnk"}]})",
            {"C:/s/Gone.lnk", "C:/s/Chain.lnk", "C:\\t\\Other.lnk"});
  desktop.shortcuts["C:/s/Gone.lnk"] = {"C:\\t\\gone.exe", "", "", 1};
  desktop.shortcuts["C:/s/Chain.lnk"] = {"C:\\t\\Other.lnk", "", "", 1};
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, kExitRunnerErrors) << result.err;
  const std::string& report = result.report;
  // The entry's first line still says "would start" and the shortcut is still resolved; the
  // failure follows as a line of its own, so a reader can see which target was meant.
  EXPECT_NE(report.find("Entry 1 'Gone': not running, would start 'C:\\t\\gone.exe'\n"
                        "    shortcut 'C:/s/Gone.lnk' resolves to\n"
                        "        target: C:\\t\\gone.exe\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("    the start would fail: shortcut C:/s/Gone.lnk: its target "
                        "C:\\t\\gone.exe does not exist\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("    the start would fail: shortcut C:/s/Chain.lnk: its target "
                        "C:\\t\\Other.lnk is another shortcut, which cannot be started as a "
                        "program\n"),
            std::string::npos)
      << report;
  // Searches the whole report, so neither entry may show the program line that belongs to a start
  // that would succeed.
  EXPECT_EQ(report.find("    program: "), std::string::npos) << report;
}

// The keys that decide the command line have lines of their own; with
// "expand": false the start-up check takes the path as written too.
TEST(CheckReport, ShowsTheCommandlineAndThatExpansionIsOff) {
  FakeDesktop desktop;
  // TEMP has a value so that any expansion would show. The file exists only under its literal name
  // C:/w/%TEMP%.exe, and an expanded path would miss it.
  desktop.env = {"SystemRoot=C:\\Windows", "TEMP=C:\\Temp"};
  configure(desktop, R"({"entries":[
      {"name":"Raw","path":"C:/w/%TEMP%.exe","commandline":"/cfg:\"C:\\My Files\\a.ini\" %TEMP%",
       "flags":["x y"],"expand":false}]})",
            {"C:/w/%TEMP%.exe"});
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, 0) << result.err;
  // The commandline text comes first and keeps its own quotes, then the flags follow. Only the
  // flags are quoted by the program: x y stays bare in the "would start" line and becomes "x y" in
  // the command line.
  EXPECT_NE(result.report.find(
                "Entry 1 'Raw': not running, would start 'C:/w/%TEMP%.exe /cfg:\"C:\\My "
                "Files\\a.ini\" %TEMP% x y'\n"
                "    commandline, passed as written: /cfg:\"C:\\My Files\\a.ini\" %TEMP%\n"
                "    expand: false (%NAME% is passed as written)\n"
                "    program: C:/w/%TEMP%.exe\n"
                "    command line: C:/w/%TEMP%.exe /cfg:\"C:\\My Files\\a.ini\" %TEMP% \"x "
                "y\"\n"),
            std::string::npos)
      << result.report;
}

TEST(CheckReport, DescribesEveryActionAndNamesProcessesWithHigherRights) {
  FakeDesktop desktop;
  // All three match procname admin.exe but differ in rights: 32 is raised to the High level, 56
  // refuses to be asked, and 48 is left as it is and must get no line about rights.
  desktop.processes = {processEntry(32, 4, u"admin.exe"), processEntry(48, 4, u"admin.exe"),
                       processEntry(56, 4, u"admin.exe")};
  desktop.integrityLevels[32] = 0x3000;
  // A refused query is taken as a sign of higher rights, so this process is treated like 32 and
  // not skipped silently.
  desktop.integrityDenied.insert(56);
  // Only 'Short' and 'Odd' would fail. Windows that would be left alone, as for 'Admin', do not
  // count towards the failures.
  configure(desktop, R"({"entries":[
      {"name":"Admin","path":"C:/w/a.exe","procname":"admin.exe","action":"close"},
      {"name":"Quiet","path":"C:/w/a.exe","procname":"admin.exe"},
      {"name":"Post","path":"C:/w/a.exe","action":"postclick","actionparams":["85","150"]},
      {"name":"Short","path":"C:/w/a.exe","action":"postclick","actionparams":["85"]},
      {"name":"Odd","path":"C:/w/a.exe","action":"Hide"}]})",
            {"C:/w/a.exe"});
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, 4) << result.err;
  const std::string report = result.report;
  // Searches for one block of text at a time and prints the whole report on a miss. EXPECT keeps
  // going, so a single run shows all missing blocks.
  auto has = [&](const std::string& text) {
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
  };
  has("Entry 1 'Admin': already running with pids: 32 48 56\n"
      "    process 32 (admin.exe) runs with higher rights than startlets (integrity level High, "
      "startlets Medium), so its windows would be left alone\n"
      "    process 56 (admin.exe) does not let startlets read its rights (Access is denied.): it "
      "runs with higher rights than startlets, so its windows would be left alone\n"
      "    windows: close\n");
  // Without an action no window would be touched: nothing to say.
  has("Entry 2 'Quiet': already running with pids: 32 48 56\n    windows: nothing (no action)\n");
  has("    windows: post a click at 85, 150 from the top-left corner\n");
  // 'Short' gives 85 but no second coordinate. The shortage appears twice, in the windows line and
  // as the failure that counts in the closing line.
  has("    windows: post a click (fails: fewer than 2 action params)\n"
      "    would fail: action 'postclick': fewer than 2 action params\n");
  // Action names are case-sensitive, so "Hide" is not "hide". An unknown action fails its own
  // entry but does not stop the check, unlike an unknown windowstate.
  has("    windows: nothing ('Hide' is not hide, close, click or postclick)\n"
      "    would fail: action 'Hide' is not hide, close, click or postclick\n");
  // The report ends with the count of the entries that would fail.
  EXPECT_TRUE(report.ends_with("\n2 entries would fail. Nothing was started.\n")) << report;
}

TEST(CheckReport, ANegativeDelayIsNoWaitAndALongInheritedDirectoryFailsTheStart) {
  FakeDesktop desktop;
  desktop.env = {"SystemRoot=C:\\Windows"};
  desktop.currentDirectory = "C:\\" + std::string(256, 'c');  // 259 characters
  // 'Soon' has a workdir of its own, so the long current directory does not concern it. 'Here' has
  // none and would inherit it.
  configure(desktop, R"({"entries":[
      {"name":"Soon","path":"C:/w/a.exe","workdir":"C:/w","actiondelay":-1},
      {"name":"Here","path":"C:/w/a.exe","actiondelay":-1500}]})",
            {"C:/w/a.exe"});
  desktop.files["C:/w"] = FileKind::directory;
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, 4) << result.err;
  // A delay of -1 is reported as no wait and is no failure. The -1500 of 'Here' does not appear at
  // all, because a failing start replaces the program, directory and wait lines.
  EXPECT_EQ(result.report,
            "Configuration startlets.json: 2 entries\n"
            "Entry 1 'Soon': not running, would start 'C:/w/a.exe'\n"
            "    program: C:/w/a.exe\n"
            "    command line: C:/w/a.exe\n"
            "    working directory: C:/w\n"
            "    then: no wait (actiondelay -1 is negative)\n"
            "    windows: nothing (no action)\n"
            "Entry 2 'Here': not running, would start 'C:/w/a.exe'\n"
            "    the start would fail: chdir " +
                desktop.currentDirectory +
                ": startlets' own working directory, which the program would inherit, is 259 "
                "characters long; the system accepts at most 258\n"
                "    windows: nothing (no action)\n"
                "1 entry would fail. Nothing was started.\n");
}

TEST(CheckReport, ErrorsAreTheRunsOwnAndGiveStatusThree) {
  FakeDesktop desktop;
  // The path is not registered as a file, so the path check fails before any entry is described.
  configure(desktop, R"({"entries":[{"path":"C:/missing.exe"}]})");
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, kExitDriverFailed);
  // An error that stops the check leaves no partial report, unlike an entry that would fail.
  EXPECT_EQ(result.report, "");
  // The time and source header are stripped from the line but the error badge stays, hence kError
  // in front. Comparing the whole list also proves that nothing else was logged.
  EXPECT_EQ(
      messages(result.err),
      std::vector<std::string>{
          kError + "Error checking path: stat C:/missing.exe: The system cannot find the file "
                   "specified."});
}

// Values that cannot work together, or that show the file's control
// characters, stop the check (and a run) before anything starts.
TEST(CheckReport, ContradictoryKeysAndControlCharactersStopWithStatusThree) {
  // One entry as JSON text and the error expected for it, without the badge.
  struct Case {
    std::string entry;
    std::string error;
  };
  const Case cases[] = {
      {R"({"name":"Min","path":"C:/w/a.exe","windowstate":"minimized","action":"click",
           "actionparams":["1","2"]})",
       "Error checking entry 1 'Min': windowstate 'minimized' and action 'click' contradict: "
       "every window is minimised before its action, and a click needs the window shown"},
      {R"({"name":"Tray","path":"C:/w/a.exe","windowstate":"minimized","procs":["tray.exe"],
           "procsaction":"postclick","actionparams":["1","2"]})",
       "Error checking entry 1 'Tray': windowstate 'minimized' and procsaction 'postclick' "
       "contradict: every window is minimised before its action, and a click needs the window "
       "shown"},
      {R"({"name":"Esc\u001b[2J","path":"C:/w/a.exe","windowstate":"big\n\u0000"})",
       "Error checking entry 1 'Esc\\u001b[2J': windowstate: 'big\\u000a\\u0000' is not "
       "\"normal\", \"maximized\" or \"minimized\""},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop;
    // Wraps the entry into a configuration with that single entry, which is why every expected
    // message says "entry 1". The program exists, so a missing path cannot be the cause of the
    // error.
    configure(desktop, R"({"entries":[)" + c.entry + "]}", {"C:/w/a.exe"});
    const CheckOutput result = checkConfiguration(desktop);
    EXPECT_EQ(result.status, kExitDriverFailed) << c.entry;
    EXPECT_EQ(messages(result.err), std::vector<std::string>{kError + c.error});
  }
  // Minimised windows may be minimised, closed or placed: no contradiction.
  FakeDesktop desktop;
  // The click in procsaction is accepted here because the entry lists no procs for it to apply to;
  // the 'Tray' row above, which does list some, is refused.
  configure(desktop, R"({"entries":[{"path":"C:/w/a.exe","windowstate":"minimized",
      "action":"hide","procsaction":"click"}]})",
            {"C:/w/a.exe"});
  EXPECT_EQ(checkConfiguration(desktop).status, 0);
}

TEST(CheckReport, ShowsTheHotKeyAndSettleOnlyWhenGivenAndFailsOnAMalformedOne) {
  // Each expected start runs on into "The configuration", the first words of the closing line. An
  // extra or missing line for the hot key, settle or notify would therefore break the match, which
  // is how "only when given" is tested.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"entries":[]})", "Configuration startlets.json: 0 entries\nThe configuration"},
      {R"({"hotkey":"ctrl+alt+l","settle":2500,"entries":[]})",
       "Configuration startlets.json: 0 entries\n"
       "Hot key Ctrl+Alt+L: puts the windows back while resident\n"
       "Settle: 2.50 seconds of unchanged monitors before windows are put back\n"
       "The configuration"},
      {R"({"notify":"never","entries":[]})",
       "Configuration startlets.json: 0 entries\nNotify: no notices\nThe configuration"},
  };
  for (const auto& [json, start] : cases) {
    FakeDesktop desktop;
    configure(desktop, json);
    const CheckOutput result = checkConfiguration(desktop);
    EXPECT_EQ(result.status, 0) << result.err;
    // A result of 0 means that the report begins with the expected text; the rest of the closing
    // line is left open.
    EXPECT_EQ(result.report.rfind(start, 0), 0u) << result.report;
  }
  FakeDesktop desktop;
  // A modifier alone is malformed, and the error stops the check with an empty report.
  configure(desktop, R"({"hotkey":"Alt"})");
  const CheckOutput failed = checkConfiguration(desktop);
  EXPECT_EQ(failed.status, kExitDriverFailed);
  EXPECT_EQ(failed.report, "");
  // Looks for part of the text only, as the raw error output also carries the badge and the time
  // and source header.
  EXPECT_NE(failed.err.find("Error checking hotkey: 'Alt' ends with a modifier, not a key"),
            std::string::npos)
      << failed.err;
}

// Unknown keys produce coloured warnings inside the report, each with its position and, where one
// is close enough, a suggested name.
TEST(CheckReport, WarnsOfUnknownKeysWithTheKeyTheyLikelyMisspell) {
  FakeDesktop desktop;
  configure(desktop, R"({"$schema":"x","entires":[],"name":"top","_note":1,"Comment":"c",
    "entries":[
      {"name":"A","path":"C:/w/a.exe","actoin":"hide","WorkDri":"C:/w","comment":"mine",
       "_x":true,"colour":"red"},
      {"name":"B","path":"C:/w/a.exe","disabled":true,"procsaciton":"close"}]})",
            {"C:/w/a.exe"});
  const CheckOutput result = checkConfiguration(desktop);
  // A key that names nothing changes nothing a run does.
  EXPECT_EQ(result.status, 0) << result.report;
  const std::string y = std::string(kYellow), r = std::string(kReset);
  // In file order. 'WorkDri' is matched to 'workdir' despite its capitals, 'colour' resembles no
  // key and gets no suggestion, and 'name' is a valid key in the wrong place, so it is told where
  // it belongs. The keys of a disabled entry are checked too.
  const std::vector<std::string> expected = {
      y +
          "warning: unknown key 'entires' at line 1, column 16 is ignored; did you mean "
          "'entries'?" +
          r,
      y +
          "warning: unknown key 'name' at line 1, column 29 is ignored; it is a key of an "
          "entry, inside \"entries\"" +
          r,
      y +
          "    warning: unknown key 'actoin' at line 3, column 39 is ignored; did you mean "
          "'action'?" +
          r,
      y +
          "    warning: unknown key 'WorkDri' at line 3, column 55 is ignored; did you mean "
          "'workdir'?" +
          r,
      y + "    warning: unknown key 'colour' at line 4, column 18 is ignored" + r,
      y +
          "    warning: unknown key 'procsaciton' at line 5, column 55 is ignored; did you mean "
          "'procsaction'?" +
          r,
  };
  std::vector<std::string> warnings;
  // The report's lines have no log header, so messages only splits them here and keeps colours and
  // indentation.
  for (const std::string& line : messages(result.report)) {
    if (line.find("warning: unknown key") != std::string::npos) warnings.push_back(line);
  }
  // Comparing the complete list checks number and order as well, so a warning about one of the
  // permitted keys would fail here.
  EXPECT_EQ(warnings, expected) << result.report;
  // Top-level warnings come before the entries, an entry's within its block.
  EXPECT_LT(result.report.find("'name'"), result.report.find("Entry 1"));
  // Entry 2 is disabled and has no further details, yet its warning must still come after its own
  // heading.
  EXPECT_GT(result.report.find("'procsaciton'"), result.report.find("Entry 2 'B': disabled"));
}

}  // namespace
}  // namespace startlets::testing
