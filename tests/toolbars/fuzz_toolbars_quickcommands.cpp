// Any bytes as the quick-command file and as a button-record archive: a quick-command bar without a data
// source always ends with a set (the file's rows, or the key functions), and a decoded record is in the
// state "normal" without a command id.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <string>

#include "toolbars/ZERainbowBarButtonInfo.h"
#include "toolbars/ZEToolbarServices.h"
#include "toolbars/ZEUIRainbowBar.h"
#include "tests/kit/StandIn.h"

namespace {

class FileServices : public toolbars::ZEToolbarServices {
  public:
    std::string path;
    std::optional<std::string> sessionItem(const std::string&) override { return std::nullopt; }
    void pushUserActionRecord(widgets::ZEUIView&, int64_t, const std::string&) override {}
    std::optional<std::string> keyFunctionLabel(int64_t n) override {
        return n >= 0 && n < 3 ? std::optional<std::string>("key" + std::to_string(n)) : std::nullopt;
    }
    std::string quickCommandFilePath() override { return path; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static FileServices services;
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-rainbow-" + std::to_string(::getpid()) + ".xml")).string();
    services.path = path;
    const kit::StandIn<toolbars::ZEToolbarServices> servicesStandIn(&services);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    auto bar = std::make_shared<toolbars::ZEUIRainbowBar>();
    bar->loadButtonData();
    if (bar->allButtonInfomation.empty()) __builtin_trap();
    for (const auto& r : bar->allButtonInfomation) {
        const bool fromFile = r->cmdid.has_value();
        if (fromFile && (r->cmdid->empty() || r->cornerRadiusValue != 2)) __builtin_trap();
        if (!fromFile && r->cornerRadiusValue != 3) __builtin_trap();
    }
    if (auto records = toolbars::ZERainbowBarButtonInfo::unarchiveList(bytes)) {
        for (const auto& r : *records)
            if (r->cmdid || r->mouseStatus != "normal") __builtin_trap();
        // What decodes encodes and decodes the same way.
        auto again = toolbars::ZERainbowBarButtonInfo::unarchiveList(toolbars::ZERainbowBarButtonInfo::archiveList(*records));
        if (!again || again->size() != records->size()) __builtin_trap();
        for (size_t i = 0; i < records->size(); ++i)
            if ((*again)[i]->title != (*records)[i]->title || (*again)[i]->cornerRadiusValue != (*records)[i]->cornerRadiusValue)
                __builtin_trap();
    }
    return 0;
}
