// What the chart and the formula store need of higher layers (the file manager, the data providers of
// the shell, the controls' dialog window), installed at start-up. Without an installed service the
// step is skipped, as outside a logged-in terminal. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {
class View;
}

namespace chart {

class ZEChartOverlie;
class XChartLineObject;
class XChartToolLine;

class ZEChartServices {
  public:
    virtual ~ZEChartServices() = default;

    // The current user's folder ("currentUsersPath"); empty before a login.
    virtual std::string currentUsersPath() = 0;
    // The folder of the chart parameter file ("formulaParamSerialieFilePath").
    virtual std::string formulaParamsFolder() = 0;
    // Changes with every login, so per-login work runs once per login.
    virtual int64_t loginSerial() = 0;
    virtual std::string userInnerId() = 0;

    // The file manager's formula files: the upload writes the file and sends the row; the download
    // calls back with the local path once the file is current; the delete drops row and file.
    virtual void uploadFormulaFile(const std::string& id,
                                   const std::map<std::string, std::string>& record) = 0;
    virtual void downloadFormulaFile(const std::string& id,
                                     std::function<void(const std::string& path)> done) = 0;
    virtual void deleteFormulaFile(const std::string& id) = 0;
    virtual void updateIndexType(const std::string& type, const std::string& description) = 0;
    virtual void deleteIndexType(const std::string& type) = 0;

    // Runs a query through a data provider of that name and calls back with the text of the field in
    // the first row (none without a row or value).
    virtual void queryFirstRowText(const std::string& provider, const std::string& statement,
                                   const std::string& field,
                                   std::function<void(const std::optional<std::string>& text)> done) = 0;
    // Makes the application-wide provider of that name start its query.
    virtual void requestProvider(const std::string& name) = 0;

    // The formula editor dialog: in are the formula's texts, out the edited ones; true on OK.
    struct FormulaEdit {
        std::string id, name, description, formula, manual, sql;
        bool indexTypeEditable = true;
        std::string indexType;  // out: the selected index type
    };
    virtual bool runFormulaEditor(FormulaEdit& edit) = 0;

    // A query mark's tip: a list filled by the query, width x height, at the rectangle of the view.
    virtual void showQueryTip(const std::shared_ptr<platform::View>& /*anchor*/, const std::string& /*query*/,
                              double /*width*/, double /*height*/, const platform::Rect& /*rect*/) {}

    // The formula text dialog (titled "修改指标公式"): the edited text on OK, none when cancelled or
    // when no dialog is installed.
    virtual std::optional<std::string> editFormulaText(const std::string& /*title*/, const std::string& /*text*/) {
        return std::nullopt;
    }
    // A read-only text in a dialog of that title and size.
    virtual void showTextDialog(const std::string& /*title*/, const std::string& /*text*/, double /*width*/,
                                double /*height*/) {}

    // The user's rise-fall colour type: 1 draws rises in the "down" colours.
    virtual int64_t riseFallColorType() { return 0; }
    // The type of a security code, answered later or at once; none when unknown.
    virtual void securityType(const std::string& /*code*/,
                              std::function<void(const std::optional<std::string>& type)> /*done*/) {}
    // Opens the overlay configuration of a record (its dialog lives in a higher layer).
    virtual void configureOverlie(const std::shared_ptr<ZEChartOverlie>& /*record*/) {}
    // An indicator's parameter dialog, titled as given; its changes reach the line object while it
    // runs (doParameterChanged). Nothing opens while no dialog is installed.
    virtual void runParameterDialog(const std::string& /*title*/, XChartLineObject& /*object*/) {}
    // A tool line's property dialog; its edits reach the line while it runs. Nothing opens while no
    // dialog is installed.
    virtual void runToolLinePropertyDialog(XChartToolLine& /*line*/) {}

    // The file manager's chart drawing files: the upload sends the file to the user's "chartdrawer"
    // table; the download calls back with the path once the file is there, or at once when the
    // server has no such file.
    virtual void uploadChartDrawerFile(const std::string& /*path*/) {}
    virtual void downloadChartDrawerFile(const std::string& path, std::function<void(const std::string&)> done) {
        if (done) done(path);
    }

    static ZEChartServices* instance();
    static void setInstance(ZEChartServices* services);
};

}  // namespace chart
