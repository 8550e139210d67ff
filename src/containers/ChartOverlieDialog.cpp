#include "containers/ChartOverlieDialog.h"

#include <bit>
#include <fmt/format.h>

#include "controls/XProperty.h"
#include "controls/XPropertyView.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "xbase/XDialog.h"

namespace containers {

// The grid writes one-byte and 32-bit cells into the low bytes of the record's wider fields.
static_assert(std::endian::native == std::endian::little);

// The Apply button's target: saves and calls back through the record without keeping it alive.
class ZEChartOverlieApply : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    std::weak_ptr<chart::ZEChartOverlie> record;
};

HX_CLASS(ZEChartOverlieApply) {
    c.declare({
        method("apply",
               [](ZEChartOverlieApply& a) {
                   if (auto r = a.record.lock()) r->apply();
               }),
    });
}

HX_CLASS(ZEChartOverlieDialog) {}

namespace {

using controls::XProperty_Cell;
using controls::XProperty_Group;
using controls::XProperty_Line;
using controls::XPropertyText;
using Widths = XProperty_Line::Widths;

constexpr int64_t kLabel = 0, kInt8 = 1, kInt32 = 2, kDate = 12, kCodeText = 26, kCheck = 30, kRadio = 33,
                  kColor = 40;

struct ScaleLine {
    const char* id;
    const char* title;
    int8_t type;
    double height;
};
constexpr ScaleLine kScaleLines[] = {
    {"lineradiomulti", "双坐标", 2, ZEChartOverlieDialog::kHeight},
    {"lineradioabsolute", "绝对坐标", 0, ZEChartOverlieDialog::kHeight},
    {"lineradiopercent", "百分比坐标", 1, ZEChartOverlieDialog::kPercentHeight},
};

std::string slotTitle(int i) {
    if (i == 0) return "大盘指数";
    if (i == 1) return "行业指数";
    return fmt::format("品种_{}", i - 1);
}

bool showsBase(const chart::ZEChartOverlie& record) {
    return record.charttype == 0 && record.getScaleType() == 1;
}

}  // namespace

std::shared_ptr<ZEChartOverlieDialog> ZEChartOverlieDialog::create(
    const std::shared_ptr<chart::ZEChartOverlie>& record) {
    if (!record) return nullptr;
    auto d = std::make_shared<ZEChartOverlieDialog>();
    d->record_ = record;
    d->_xProp = controls::XPropertyScrollView::create();
    d->_xProp->xPropertyView()->setFontSize(12);
    std::weak_ptr<ZEChartOverlieDialog> weak = d;
    d->_xProp->setPropertyChangedAction(
        [weak](XProperty_Line& line, XProperty_Cell& cell) {
            if (auto self = weak.lock()) self->onLineChange(line, cell);
        },
        std::make_shared<char>(0));
    auto page = d->_xProp->createPageWithId("dapanpage");
    const Widths slots{60, 150, 30, 30}, base{5, 30, 30, 30, 30};
    d->_groupScaleType = page->addGroupWithId("pagegroup", &slots);
    d->_groupBaseDateTime = page->addGroupWithId("pagegroupBaseDateTime", &base);
    d->_groupCCode = page->addGroupWithId("pagegroupCCode", &slots);
    d->resetGroup();

    const double height = showsBase(*record) ? kPercentHeight : kHeight;
    d->_dialog = xbase::XDialog::initWithTitle("叠加-参数配置", d->_xProp, {-1, -1, kWidth, height},
                                               xbase::XDialogContentView::kCancelApplyOk);
    auto apply = std::make_shared<ZEChartOverlieApply>();
    apply->record = record;
    d->_dialog->regCallback(apply, "apply");
    record->config = d;
    return d;
}

int ZEChartOverlieDialog::doConfigure(const std::shared_ptr<chart::ZEChartOverlie>& record) {
    auto d = create(record);
    if (!d) return platform::kModalResponseCancel;
    const int code = platform::Application::shared().runModalForWindow(d->_dialog);
    // Cancel leaves the edits in the record unsaved; the next apply or save writes them.
    if (code == platform::kModalResponseOK) record->apply();
    return code;
}

void ZEChartOverlieDialog::resetGroup() {
    auto record = record_.lock();
    if (!record || !_xProp) return;
    for (const auto& group : {_groupScaleType, _groupBaseDateTime, _groupCCode})
        if (group) group->removeAllLines();
    const auto f = record->configFields();

    for (const auto& s : kScaleLines)
        _groupScaleType->addLineWithId(s.id)->setCellForData(0, s.title, kRadio, nullptr,
                                                             reinterpret_cast<int8_t*>(f.scaleType), s.type);
    if (showsBase(*record)) addKLineParamView(*_groupBaseDateTime);

    auto header = _groupCCode->addLineWithId("linetitle");
    const char* titles[] = {"名称", "证券(代码)", "颜色", "线宽"};
    for (int k = 0; k < 4; ++k) header->setCellForData(k, titles[k], kLabel, nullptr, nullptr);
    for (int i = 0; i < chart::ZEChartOverlie::kSlots; ++i) {
        const std::string title = slotTitle(i);
        auto line = _groupCCode->addLineWithId(title);
        line->setCellForData(0, title, kCheck, nullptr, f.checks + i);
        codes_[size_t(i)] = std::make_shared<XPropertyText>(XPropertyText{record->slotText(i), true});
        // The index slots follow the security and its industry: shown, not edited.
        line->setCellForObject(1, "", i < 2 ? (kCodeText | XProperty_Cell::kPlain) : kCodeText, nullptr,
                               codes_[size_t(i)]);
        line->setCellForData(2, "", kColor, nullptr, f.colors + i);
        line->setCellForData(3, "", kInt8, nullptr, f.widths + i);
    }

    auto grid = _xProp->xPropertyView();
    // The selection moves to the new line of the same id (a radio's own line is rebuilt under it).
    if (grid->selectedLine) {
        const std::string selected = grid->selectedLine->idLine();
        grid->selectedLine.reset();
        for (const auto& group : {_groupScaleType, _groupBaseDateTime, _groupCCode})
            for (const auto& line : group->arrayLine())
                if (line->idLine() == selected) grid->selectedLine = line;
    }
    grid->setDocumentViewRect();
    grid->setNeedsDisplay(true);
}

void ZEChartOverlieDialog::addKLineParamView(XProperty_Group& group) {
    auto record = record_.lock();
    if (!record) return;
    const auto f = record->configFields();
    auto radio = [&](const char* id, const char* title, int8_t value) {
        auto line = group.addLineWithId(id);
        line->setCellForData(1, title, kRadio, nullptr, f.baseDateType, value);
        return line;
    };
    radio("chuangkoukaishiriqi", "窗口开始日期", 0);
    radio("nianchuzhijin", "年初至今", 1);
    auto relate = radio("xaingduiriqi", "相对日期:最近", 2);
    relate->setCellForData(2, "", kInt32, nullptr, f.baseDateRelate);
    relate->setCellForData(3, "个市场交易日", kLabel, nullptr, nullptr)->background = 0xffffffff;
    radio("zhidingriqi", "指定日期:", 3)->setCellForData(2, "", kDate, nullptr, f.baseDateTime);
    radio("chuangkouzuigaozhi", "窗口最高值", 4);
    radio("chuangkouzuidizhi", "窗口最低值", 5);
}

void ZEChartOverlieDialog::onLineChange(XProperty_Line& line, XProperty_Cell& cell) {
    auto record = record_.lock();
    if (!record) return;
    // A slot's text goes into formulas and queries: the record takes it only through its code check,
    // and a refused text shows the slot's kept one again.
    for (int i = 0; i < chart::ZEChartOverlie::kSlots; ++i) {
        const auto& text = codes_[size_t(i)];
        if (!text || cell.objectData != text) continue;
        if (!record->setSlotText(i, text->text)) text->text = record->slotText(i);
        return;
    }
    if (record->charttype != 0) return;
    const ScaleLine* scale = nullptr;
    for (const auto& s : kScaleLines)
        if (line.idLine() == s.id) scale = &s;
    if (!scale) return;
    // The whole field, not only the byte the radio wrote.
    *record->configFields().scaleType = scale->type;
    if (!_dialog || !cell.isRadio()) return;
    resetGroup();
    // The window's frame holds the title strip above the content; screen y grows downwards, so the
    // top edge stays where it is when only the height changes.
    const platform::Rect f = _dialog->frame();
    const double height = scale->height + xbase::XDialogTitleView::kHeight;
    _dialog->setFrame(platform::Rect(f.x(), f.y(), f.width(), height), true, false);
    _dialog->display();
}

}  // namespace containers
