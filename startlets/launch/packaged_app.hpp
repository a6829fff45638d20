// Entries that start a packaged app by its Application User Model ID (the
// "app" key) rather than a path: the form of such an ID, the keys that do
// not go with one, and the argument text the app is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "startlets/config/records.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// Checks the form of an app ID: the package family name, "!", and the
// app's ID in its manifest ("Contoso.Notes_8wekyb3d8bbwe!App"), both parts
// non-empty, without spaces or control characters. The error reads
// "app: '<id>' is not ...".
Status checkAppId(std::string_view id);

// The keys that an entry with "app" may not give, because the system's
// activation of an app has nothing that they could change: "path" (the
// app is the program), "workdir" and "startstate". The error names "app"
// and the key.
Status checkAppKeys(const Entry& entry);

// The text passed to the app: the entry's "commandline" as written, then
// each flag quoted as on a command line, one space between them (with the
// environment variables expanded unless "expand" is false).
std::string appArguments(const Entry& expanded);

// Whether two app IDs name the same app: the system compares them without
// regard to the case of ASCII letters.
bool sameAppId(std::string_view a, std::string_view b);

// Whether process `pid` runs the packaged app `appId`: the app ID that the
// system tells for it is that one. False for a process of no app.
bool runsApp(Desktop& desktop, std::uint32_t pid, std::string_view appId);

}  // namespace startlets
