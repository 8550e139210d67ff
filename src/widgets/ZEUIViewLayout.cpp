// ZEUIView: layout constraints from pages and scripts, the reaction to frame changes, and switching
// between sibling widgets by a pushed slide or at once.
#include <fmt/format.h>

#include <typeinfo>

#include "platform/foundation/Json.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/layer/Layer.h"
#include "platform/layout/VisualFormat.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Window.h"
#include "widgets/ZEAction.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::TransitionSubtype;
using platform::View;
using Text = ZEUIView::Text;

// Lets page scripts lay out a widget, swap its children and switch between sibling widgets. The
// declaration binds each selector to a member function or to a small lambda that adapts its
// arguments or result. Constraint texts and JSON become platform constraints after the names in
// them are resolved to views through the page or the parent. Both kinds of switch run between
// beginPageBatch and endPageBatch, and the result of the first must be handed to the second.
// slideShow also leaves the outgoing widget in needSlideHiddenView, which animationDidStop reads
// once the push ends.
HX_EXTENSION(ZEUIView, ZEUIViewLayout) {
    c.declare({
        method("registerSizeChangeNotifications", &ZEUIView::registerSizeChangeNotifications),
        method("unregisterSizeChangeNotifications", &ZEUIView::unregisterSizeChangeNotifications),
        method("frameLiveResize:", &ZEUIView::frameLiveResize),
        method("replaceKeepingLayoutSuperview:with:keepOldViewContraint:",
               &ZEUIView::replaceKeepingLayoutSuperview),
        method("modifyWidthConstraint:", &ZEUIView::modifyWidthConstraint),
        method("modifyHeightConstraint:", &ZEUIView::modifyHeightConstraint),
        method("removeConstraints", [](ZEUIView& v) { v.removeConstraints(); }),
        method("addConstraint:visibleViews:",
               [](ZEUIView& v, std::string format, std::string names) { v.addConstraint(format, names); }),
        method("setJsConstraint:", &ZEUIView::setJsConstraint),
        method("setJsFrame:", &ZEUIView::setJsFrame),
        method("addJsView:", &ZEUIView::addJsView),
        method("resetSubviewNeedsLayout:",
               [](ZEUIView&, const std::shared_ptr<View>& v) {
                   // The static helper takes a reference, so a null argument is dropped here.
                   if (v) ZEUIView::resetSubviewNeedsLayout(*v);
               }),
        method("printContraints", &ZEUIView::printContraints),
        method("printViewContraints:",
               [](ZEUIView&, const std::shared_ptr<View>& v) {
                   if (v) ZEUIView::printViewContraints(*v);
               }),
        method("slideShow:withShowView:withHiddenView:withDirect:", &ZEUIView::slideShow),
        method("staticShow:withHideViews:", &ZEUIView::staticShow),
        method("convertDirection:withShow:withOrder:",
               [](ZEUIView&, Text direct, bool show, bool order) {
                   // The enum goes back to the script as a plain integer.
                   return static_cast<int64_t>(ZEUIView::convertDirection(direct, show, order));
               }),
    });
}

namespace {

// Every piece, empty ones included, untrimmed.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    // Each piece is copied into its own string, so the result outlives `text`; staticShow and
    // setJsConstraint pass temporaries. An empty text yields one empty piece and "a,,b" yields
    // "a", "" and "b", which is why the loops over widget names test for empty ones.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = text.find(separator); i != std::string_view::npos; i = text.find(separator, start)) {
        out.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    // The last piece has no separator behind it, so the loop does not reach it.
    out.emplace_back(text.substr(start));
    return out;
}

// A missing key and a value that is not a string both give an empty text, so callers treat them
// alike and `get` is not tried on a wrong type.
std::string jsonText(const platform::Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Saved view state's texts: the platform's names for left to height, "null" for the others.
const char* attributeText(LayoutAttribute a) {
    // The test compares enum numbers, so it holds only while left to height form one unbroken run.
    const int n = static_cast<int>(a);
    return n >= static_cast<int>(LayoutAttribute::kLeft) && n <= static_cast<int>(LayoutAttribute::kHeight)
               ? platform::layoutAttributeName(a)
               : "null";
}

std::string orNullViewLayout(const std::optional<std::string>& text) { return text.value_or("(null)"); }

// A widget is named by its serialized id, other views by viewName. "null" means there is no item,
// while "(null)" means the item has no such text.
std::string itemText(const std::shared_ptr<View>& item) {
    if (!item) return "null";
    if (auto* w = dynamic_cast<ZEUIView*>(item.get())) return orNullViewLayout(w->serializeId());
    return orNullViewLayout(viewName(*item));
}

// The walk starts at `v` itself, so a template counts as being inside a template. A null view
// gives false.
bool inTemplateViewLayout(View* v) {
    for (; v; v = v->superview().get())
        if (dynamic_cast<ZEWidgetTemplate*>(v)) return true;
    return false;
}

// A copy of the constraint with `from` replaced by `to` in whichever item held it.
std::shared_ptr<LayoutConstraint> copyReplacing(const LayoutConstraint& c, const View* from,
                                                const std::shared_ptr<View>& to) {
    // An item other than `from` is passed on unchanged; if both items are `from`, both become
    // `to`.
    auto first = c.firstItem(), second = c.secondItem();
    auto copy = LayoutConstraint::constraintWithItem(first.get() == from ? to : first, c.firstAttribute(), c.relation(),
                                                     second.get() == from ? to : second, c.secondAttribute(),
                                                     c.multiplier(), c.constant());
    // The factory call takes neither of these, so without the two setters the copy would lose its
    // archive setting and priority.
    copy->setShouldBeArchived(c.shouldBeArchived());
    copy->setPriority(c.priority());
    return copy;
}

}  // namespace

// ---- frame changes

void ZEUIView::registerSizeChangeNotifications() {
    // A non-zero frameObserver_ means an observer is registered, so a second call adds nothing.
    if (frameObserver_) return;
    frameObserver_ = addFrameChangeObserver([](View& v) { static_cast<ZEUIView&>(v).frameDidChange(); });
}

void ZEUIView::unregisterSizeChangeNotifications() {
    if (!frameObserver_) return;
    removeFrameChangeObserver(frameObserver_);
    // Back to zero, so that a later register call works again.
    frameObserver_ = 0;
}

void ZEUIView::frameDidChange() {
    flashLayout();
    updateUserTrack();
    // Only the focused widget moves its page's focus layer: the page is looked up for that one alone.
    platform::Window* w = windowPointer();
    if (!w || !w->isFirstResponder(this)) return;
    if (ZEWidgetPage* p = pageService()) p->layerForView(*this, std::nullopt);
}

// ---- constraints

void ZEUIView::replaceKeepingLayoutSuperview(const std::shared_ptr<View>& old, const std::shared_ptr<View>& with,
                                             bool keepOldViewContraint) {
    // Nothing to put the new child in place of: the tree and constraints stay as they are.
    if (!old || !with || old->superview().get() != this) return;
    // Constraints are gathered first and changed after the loop, because adding or removing while
    // walking constraints() could alter the list being read.
    platform::LayoutConstraints oldOnes, copies, ownCopies;
    for (const auto& c : constraints()) {
        if (c->firstItem() != old && c->secondItem() != old) continue;
        // A constraint with one item only, such as a fixed width for `old` held by this widget, is
        // neither copied nor removed here.
        if (!c->hasSecondItem()) continue;
        oldOnes.push_back(c);
        copies.push_back(copyReplacing(*c, old.get(), with));
    }
    // These are the constraints `old` holds itself. They are copied only if `old` is their first
    // item and their class is exactly LayoutConstraint; derived classes are left out.
    if (keepOldViewContraint)
        for (const auto& c : old->constraints())
            if (const LayoutConstraint& k = *c; typeid(k) == typeid(LayoutConstraint) && c->firstItem() == old)
                ownCopies.push_back(copyReplacing(*c, old.get(), with));
    // Read before the swap, so that `with` can take over the place and size `old` had.
    const platform::Rect frame = old->frame();
    replaceSubview(old, with);
    with->setFrame(frame);
    // The copies name `with`, so they are added only after replaceSubview has made it a child.
    if (keepOldViewContraint) with->addConstraints(ownCopies);
    // The old constraints go before their copies come in, so the two sets do not apply at the same
    // time.
    View::removeConstraints(oldOnes);
    addConstraints(copies);
}

namespace {
// Looks in the parent's constraints, not in the widget's own, and changes the first one whose
// first item is this view and whose first attribute matches. If the parent holds view.width = 100,
// modifyWidthConstraint(120) makes the constant 120. Relation and second item are not compared, so
// for a width tied to another view it is the offset that gets replaced. Without a match nothing
// changes.
void modifyConstraint(ZEUIView& view, LayoutAttribute attribute, double value) {
    // Zero and negative values leave the constraint as it is.
    if (value <= 0) return;
    auto parent = view.superview();
    if (!parent) return;
    for (const auto& c : parent->constraints())
        if (c->firstItem().get() == &view && c->firstAttribute() == attribute) {
            c->setConstant(value);
            return;
        }
}
}  // namespace

void ZEUIView::modifyWidthConstraint(double value) { modifyConstraint(*this, LayoutAttribute::kWidth, value); }
void ZEUIView::modifyHeightConstraint(double value) { modifyConstraint(*this, LayoutAttribute::kHeight, value); }

void ZEUIView::removeConstraints() {
    // A separate list is taken, so the removal does not walk the list it is emptying.
    const platform::LayoutConstraints own = constraints();
    View::removeConstraints(own);
}

// The page looks the names up relative to this widget, and the constraints are added to this
// widget itself, whereas setJsConstraint adds them to the parent. A name the page does not find is
// left out of the table given to the format parser, and without a page that table is empty.
void ZEUIView::addConstraint(const std::string& format, const std::string& visibleViews) {
    platform::LayoutViews views;
    if (ZEWidgetPage* p = pageService())
        for (const std::string& name : splitAt(visibleViews, ','))
            if (!name.empty())
                if (auto w = p->getWidgetWithView(name, *this)) views[name] = w;
    addConstraints(platform::constraintsWithVisualFormat(format, 0, {}, views));
}

// Takes an array such as [{"format":"H:|-10-[self]","views":"self"}]. Here "self" maps to this
// widget, the format is parsed with that one view, and the result goes to the parent. Elements are
// handled separately: one without a format, or one that yields no constraints, is skipped and the
// next is still read.
void ZEUIView::setJsConstraint(const std::string& json) {
    std::optional<platform::Json> parsed = platform::parseJson(json);
    if (!parsed || !parsed->is_array()) return;
    auto parent = superview();
    for (const platform::Json& element : *parsed) {
        if (!element.is_object()) continue;
        const std::string format = jsonText(element, "format");
        if (format.empty()) continue;
        platform::LayoutViews views;
        for (const std::string& name : splitAt(jsonText(element, "views"), ',')) {
            std::shared_ptr<View> v;
            // Other names are searched from the parent, so siblings can be used. Without a parent
            // only "self" resolves.
            if (name == "self") v = sharedView();
            else if (parent && !name.empty()) v = viewWithName(*parent, name);
            if (!v) continue;
            // Otherwise the platform would turn the view's autoresizing mask into constraints that
            // compete with the ones made here.
            v->setTranslatesAutoresizingMaskIntoConstraints(false);
            views[name] = v;
        }
        unsigned options = 0;
        for (const std::string& name : splitAt(jsonText(element, "options"), ',')) options += platform::layoutFormatOptionNamed(name);
        platform::LayoutConstraints made = platform::constraintsWithVisualFormat(format, options, {}, views);
        if (made.empty() || !parent) continue;
        // This widget is switched over even when `views` does not name it.
        setTranslatesAutoresizingMaskIntoConstraints(false);
        parent->addConstraints(made);
    }
}

void ZEUIView::setJsFrame(const std::string& rect) {
    // A text that is no rectangle leaves the frame as it is rather than collapsing the widget.
    if (auto r = platform::coding::rect(rect)) setFrame(*r);
}

void ZEUIView::addJsView(const std::shared_ptr<View>& view) {
    if (!view) return;
    addSubview(view);
    // A widget takes over the page of the widget it was added to; a plain view is only added.
    if (auto* w = dynamic_cast<ZEUIView*>(view.get())) w->setPage(page());
}

void ZEUIView::resetSubviewNeedsLayout(View& view) {
    // Marks the view itself first, then everything below it.
    view.setNeedsLayout(true);
    for (const auto& sub : view.subviews()) resetSubviewNeedsLayout(*sub);
}

void ZEUIView::printViewContraints(View& view) {
    auto* widget = dynamic_cast<ZEUIView*>(&view);
    const std::string name = orNullViewLayout(viewName(view));
    const Text identify = widget ? widget->identify : std::nullopt;
    platform::XMLDocument doc;
    // The heading is passed as the root's name. In the second form identify is always empty and
    // prints as "(null)", and so does templatetype for a view that is not a widget.
    platform::XMLElement root =
        identify ? doc.setRoot(fmt::format("viewname={} identify={} contraints", name, *identify))
                 : doc.setRoot(fmt::format("{}_contraints {} templatetype={}", name, orNullViewLayout(identify),
                                           orNullViewLayout(widget ? widget->templatetype : std::nullopt)));
    for (const auto& c : view.constraints()) {
        platform::XMLElement e = root.appendChild("constraint");
        e.setAttribute("firstItem", itemText(c->firstItem()));
        // With one item only, itemText gets null and writes "null".
        e.setAttribute("secondItem", itemText(c->hasSecondItem() ? c->secondItem() : nullptr));
        e.setAttribute("firstAttribute", attributeText(c->firstAttribute()));
        e.setAttribute("secondAttribute", attributeText(c->secondAttribute()));
        // {:f} writes six decimals, so a constant of 8 becomes 8.000000.
        e.setAttribute("constant", fmt::format("{:f}", c->constant()));
        e.setAttribute("multiplier", fmt::format("{:f}", c->multiplier()));
        e.setAttribute("relation", platform::layoutRelationName(c->relation()));
    }
    if (std::string text = root.toString(true); !text.empty())
        actionConsoleLine(fmt::format("\nprintContraints {}\n", text));
}

void ZEUIView::printContraints() {
    // Only views at or below a template are dumped, but the walk goes on through child widgets
    // either way, so templates further down are still reached.
    if (inTemplateViewLayout(this)) printViewContraints(*this);
    // A widget dumps itself; dumping it here too would print it twice.
    for (const auto& sub : subviews()) {
        if (auto* w = dynamic_cast<ZEUIView*>(sub.get())) w->printContraints();
        else if (inTemplateViewLayout(sub.get())) printViewContraints(*sub);
    }
}

// ---- switching between siblings

bool ZEUIView::beginPageBatch() {
    // Returns true only to the caller that found requests allowed and turned them off. A call made
    // while they are off gets false, so its endPageBatch does nothing and the commit is left to
    // the caller that turned them off.
    ZEWidgetPage* p = pageService();
    if (!p || !p->isAllowRequest()) return false;
    p->setIsAllowRequest(false);
    return true;
}

void ZEUIView::endPageBatch(bool closed) {
    if (!closed) return;
    if (ZEWidgetPage* p = pageService()) p->CommitPageGroupRequest();
}

// `order` is true when slideShow finds the shown widget before the hidden one in its list, and it
// flips the side. "left" gives kFromRight when order is true and kFromLeft when it is false. Text
// other than down, right or left takes the last line.
TransitionSubtype ZEUIView::convertDirection(const Text& direct, bool show, bool order) {
    (void)show;
    // A script's undefined arrives as no text.
    if (!direct || direct->empty() || *direct == "down")
        return order ? TransitionSubtype::kFromBottom : TransitionSubtype::kFromTop;
    if (*direct == "right") return order ? TransitionSubtype::kFromLeft : TransitionSubtype::kFromRight;
    if (*direct == "left") return order ? TransitionSubtype::kFromRight : TransitionSubtype::kFromLeft;
    return order ? TransitionSubtype::kFromTop : TransitionSubtype::kFromBottom;
}

void ZEUIView::slideShow(const Text& all, const Text& show, const Text& hide, const Text& direct) {
    // The test comes before the batch is opened, so an early return leaves none open. `direct` may
    // be missing, since convertDirection has a default for it.
    if (!all || all->empty() || !show || show->empty() || !hide || hide->empty()) return;
    const bool closed = beginPageBatch();
    ZEWidgetPage* p = pageService();
    std::shared_ptr<ZEUIView> shown;
    if (p) shown = p->getWidgetWithView(*show, *this);
    // The lookup relative to this widget comes first; the page's own lookup by name is the
    // fallback.
    if (!shown && p) shown = p->getWidgets(*show);
    needSlideShowView = shown;
    needSlideHiddenView.reset();

    // The loop starts at this widget and stops at the nearest template, which is asked before the
    // page for each name in `hide`.
    ZEWidgetTemplate* tmpl = nullptr;
    for (View* v = this; v && !tmpl; v = v->superview().get()) tmpl = dynamic_cast<ZEWidgetTemplate*>(v);
    std::shared_ptr<ZEUIView> pushed;
    std::string pushedName;
    for (const std::string& name : splitAt(*hide, ',')) {
        if (name.empty()) continue;
        std::shared_ptr<ZEUIView> w = tmpl ? tmpl->getWidgets(name) : nullptr;
        if (!w && p) w = p->getWidgets(name);
        if (!w || w->isHidden()) continue;
        // The first visible widget in `hide` is the one to slide out, and later visible ones are
        // hidden at once. With hide "b,c" and both visible, b is kept for the push and c is hidden
        // here.
        if (!pushed) {
            pushed = w;
            pushedName = name;
            needSlideHiddenView = w;
        } else {
            w->setHidden(true);
        }
    }

    if (shown && pushed) {
        if (bounds() == platform::Rect()) {
            // Not laid out yet: nothing to animate.
            shown->setHidden(false);
            pushed->setHidden(true);
        } else if (size_t s = all->find(*show), h = all->find(pushedName);
                   s != std::string::npos && h != std::string::npos) {
            // Text positions in `all` give the order. With all "a,b,c", show "a" and pushed "b", s
            // is 0 and h is 2, so order is true and direction "left" gives kFromRight.
            const TransitionSubtype subtype = convertDirection(direct, true, s < h);
            shown->setHidden(false);
            if (auto layer = shown->layer())
                layer->addAnimation(platform::Transition::transition(platform::TransitionType::kPush, subtype),
                                    "show_animation");
            // A second transition with the same subtype, so both widgets move the same way. Only
            // this one gets a stop handler, because only the outgoing widget has work left at the
            // end.
            auto out = platform::Transition::transition(platform::TransitionType::kPush, subtype);
            if (hiddenViewWhenDone) {
                // A weak pointer, so a running animation does not keep this widget alive; if it is
                // gone by then, the handler does nothing.
                std::weak_ptr<ZEUIView> self = std::static_pointer_cast<ZEUIView>(shared_from_this());
                out->setStopHandler([self](platform::Animation&, bool finished) {
                    if (auto v = self.lock()) v->animationDidStop(finished);
                });
            }
            auto layer = pushed->layer();
            if (layer) layer->addAnimation(out, "hidden_animation");
            // Without a layer no transition ends to hide it later.
            if (!hiddenViewWhenDone || !layer) pushed->setHidden(true);
        }
    }
    endPageBatch(closed);
}

void ZEUIView::animationDidStop(bool finished) {
    (void)finished;
    // An interrupted push is treated like a finished one, so the outgoing widget is hidden in both
    // cases. The lock gives nothing if that widget no longer exists.
    if (!hiddenViewWhenDone) return;
    if (auto v = needSlideHiddenView.lock()) v->setHidden(true);
}

// Names to show are handled before names to hide, so a name in both lists ends up hidden. Widgets
// already in the wanted state are left alone, and a missing text counts as an empty list.
void ZEUIView::staticShow(const Text& show, const Text& hide) {
    const bool closed = beginPageBatch();
    if (ZEWidgetPage* p = pageService()) {
        for (const std::string& name : splitAt(show.value_or(""), ','))
            if (!name.empty())
                if (auto w = p->getWidgetWithView(name, *this); w && w->isHidden()) w->setHidden(false);
        for (const std::string& name : splitAt(hide.value_or(""), ','))
            if (!name.empty())
                if (auto w = p->getWidgetWithView(name, *this); w && !w->isHidden()) w->setHidden(true);
    }
    endPageBatch(closed);
}

}  // namespace widgets
