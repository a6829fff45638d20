// The record forms of an entry in the log: with and without field names.
#include <gtest/gtest.h>

#include "startlets/config/records.hpp"

namespace startlets {
namespace {

TEST(ValueForms, EntryWithAndWithoutFieldNames) {
  Entry e;
  e.Name = "Editor";
  e.Path = "C:/Tools/editor.exe";
  e.Disabled = true;
  e.Flags = std::vector<std::string>{"-a", "-b"};
  e.Procs = std::vector<std::string>{};
  e.ActionDelay = -7;
  EXPECT_EQ(entryFieldsText(e),
            "{Name:Editor Path:C:/Tools/editor.exe Disabled:true Procname: Procs:[] ProcsAction: "
            "Flags:[-a -b] Workdir: Action: ActionParams:[] ActionDelay:-7}");
  // An empty text still takes its place between separators, so the gaps carry meaning: two spaces
  // after true stand for the empty Procname, three after [-a -b] for the empty Workdir and Action.
  EXPECT_EQ(entryValuesText(e), "{Editor C:/Tools/editor.exe true  []  [-a -b]   [] -7}");
  // Window fields written with their default values count as not set.
  e.WindowClass = "";
  e.Watch = 0;
  EXPECT_EQ(entryValuesText(e), "{Editor C:/Tools/editor.exe true  []  [-a -b]   [] -7}");
}

TEST(ValueForms, AnySetWindowFieldBringsAllFiveAfterTheOthers) {
  Entry e;
  e.Name = "Updater";
  e.WindowTitle = "*Update*";
  e.WaitWindow = 10000;
  // WindowClass, Watch and Children are not set here and come along with their defaults.
  EXPECT_EQ(entryFieldsText(e),
            "{Name:Updater Path: Disabled:false Procname: Procs:[] ProcsAction: Flags:[] Workdir: "
            "Action: ActionParams:[] ActionDelay:0 WindowTitle:*Update* WindowClass: "
            "WaitWindow:10000 Watch:0 Children:false}");
  EXPECT_EQ(entryValuesText(e), "{Updater  false  []  []   [] 0 *Update*  10000 0 false}");

  // Each window field alone is enough.
  const std::pair<void (*)(Entry&), const char*> singles[] = {
      {[](Entry& x) { x.WindowTitle = "T"; }, "T  0 0 false}"},
      {[](Entry& x) { x.WindowClass = "C"; }, " C 0 0 false}"},
      {[](Entry& x) { x.WaitWindow = -1; }, "  -1 0 false}"},
      {[](Entry& x) { x.Watch = 5; }, "  0 5 false}"},
      {[](Entry& x) { x.Children = true; }, "  0 0 true}"},
  };
  for (const auto& [set, tail] : singles) {
    // A fresh entry per row keeps a field set by an earlier row from bringing in the window part.
    Entry single;
    set(single);
    // The fixed part ends after the ActionDelay of 0, so each tail holds just the five window
    // values. The -1 row shows that a negative WaitWindow counts as set.
    EXPECT_EQ(entryValuesText(single), std::string("{  false  []  []   [] 0 ") + tail);
  }
}

TEST(ValueForms, LayoutsShowEachGivenFieldByNameAndOnlyWhenGiven) {
  Entry e;
  e.Name = "Mail";
  e.Layouts = std::vector<Layout>{
      Layout{.Monitors = 2, .Primary = "1920x1080", .Position = std::vector<std::string>{"0", "50%"}},
      Layout{.Monitor = 0, .WindowState = ""}};
  const std::string layouts = "Layouts:[{Monitors:2 Primary:1920x1080 Position:[0 50%]} "
                              "{Monitor:0 WindowState:}]";
  // Monitor 0 and the empty WindowState are shown because they were given, unlike window fields,
  // where a default value counts as not set.
  EXPECT_EQ(entryFieldsText(e),
            "{Name:Mail Path: Disabled:false Procname: Procs:[] ProcsAction: Flags:[] Workdir: "
            "Action: ActionParams:[] ActionDelay:0 " +
                layouts + "}");
  // substr(8) cuts the eight characters of "Layouts:". The names inside each layout stay, even in
  // the values form.
  EXPECT_EQ(entryValuesText(e), "{Mail  false  []  []   [] 0 " + layouts.substr(8) + "}");
  // An empty list is given, and shown.
  e.Layouts.emplace();
  EXPECT_EQ(entryValuesText(e), "{Mail  false  []  []   [] 0 []}");
}

}  // namespace
}  // namespace startlets
