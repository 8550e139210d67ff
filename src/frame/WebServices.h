// Services of cwindow for page and web scripts: security look-ups, broadcasts, market page paths,
// images from a data server, files and the clipboard, panels, trading days and the cycle-menu
// dataset. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace frame {

class ZECommonFunction;
}  // namespace frame

namespace platform {
template <class C>
class ClassBuilder;
}

namespace frame {

namespace services {

// Not on a weekend and not a holiday of the calendar; false for a date that does not exist.
bool isTradeday(int64_t yyyymmdd);
// The market's pages for code and type.
std::optional<std::string> f5filePath(const std::string& pageKey, const std::string& code, const std::string& type);
std::optional<std::string> f9filePath(const std::string& code, const std::string& type);
std::optional<std::string> maintoolbarbuttonsdataset(const std::string& code, const std::string& type);
// A file's text: only inside the user's folder or a file picked in a panel this run. Empty for a
// missing file; none (after the message box) for text that is not UTF-8 or a path refused.
std::optional<std::string> readAllFromFile(const std::string& path);
// An informational alert; empty texts are left out.
void messageBoxText(const std::string& message, const std::string& text);
// A file or folder the user chose in a panel: scripts may read and open it this run.
void rememberPicked(const std::string& path);
bool wasPicked(const std::string& path);
// A script's request to open a file: only inside the user's folder or picked in a panel this run, and
// only with the desktop's default application for its type; a program, a script, a launcher entry, a
// code archive or a file of unknown type is refused with one log line. Asks first when told to. True
// when something was started.
bool openFileForScript(const std::string& path, bool ask, const char* operation = "openFileWithFilePath");
// The same without the place rule, for a file the terminal itself just saved.
bool openFileAsked(const std::string& path, bool ask);
// Registers "klinemorecircle_full_ds" from the user's klineMoreCircle.xml; false when nothing was
// registered.
bool initKlineMoreCircleDataSet();
// The formula on the chart of the active security page: laid over the main pane when it is a
// main-chart formula, else the chart's indicator. Nothing without such a chart.
void addOrRemoveIndex(const std::string& formula);

}  // namespace services

void registerWebServices(platform::ClassBuilder<ZECommonFunction>& c);

}  // namespace frame
