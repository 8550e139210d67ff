/*
 * Merges a page's column definitions with the column state a user saved, giving the tree in
 * xmlNode_ that a list is built from. Saved state comes in first, through unserialzeInfo, and is
 * only held; parseDataWithXml then reads the page, lays the saved attributes over the page's and
 * ends in dataModelViaMergePage. State read after the parse changes the layout only at the next
 * merge. serializeInfo writes the same shape that unserialzeInfo reads, and the manager pairs both
 * sides by model name.
 */
#include "list/ZEListDataModel.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"

namespace list {

using platform::Value;
using platform::XMLElement;
using InfoRef = ZEListDataModel::InfoRef;

// The setter given for deletedfields lets a saved attribute of that name reach setDeletedfields
// when parseDataWithXml sets properties by name.
HX_CLASS(ZEListDataModel) {
    c.declare({
        property("name", &ZEListDataModel::name),
        property("sortfield", &ZEListDataModel::sortfield),
        property("sorttype", &ZEListDataModel::sorttype),
        property("lockcolumns", &ZEListDataModel::lockcolumns),
        property("deletedfields", &ZEListDataModel::deletedfields, &ZEListDataModel::setDeletedfields),
        method("dataModelViaMergePage", &ZEListDataModel::dataModelViaMergePage),
        method("reverttoDefault", &ZEListDataModel::reverttoDefault),
    });
}

HX_CLASS(ZEListDataModelMgr) {
    c.declare({
        method("dataModelCount", &ZEListDataModelMgr::dataModelCount),
    });
}

namespace {

bool isFieldElement(const XMLElement& e) {
    return lowerName(e) == "field";
}
// A column with no sub-columns; its "PropMaps" and "uistate" children do not make it a group (the
// header shows it as one column, so saved state must know it by name too).
bool isLeafElement(const XMLElement& e) {
    for (const XMLElement& c : e.children())
        if (isFieldElement(c)) return false;
    return true;
}
// An attribute that is absent gives an empty text. Only ASCII letters are folded, which makes name
// lookups against page elements independent of case.
std::string lowerAttr(const XMLElement& e, const char* name) {
    return platform::asciiLowercase(e.attribute(name));
}

// Walks the groups depth first, so leaves come out in page order. Fields nested deeper than
// kMaxFieldDepth are left out without a message, which bounds the recursion for any input.
void collectLeafField(const XMLElement& element, std::vector<XMLElement>& out, size_t depth = 0) {
    if (depth >= kMaxFieldDepth) return;
    for (const XMLElement& child : element.children()) {
        if (!isFieldElement(child)) continue;
        if (isLeafElement(child))
            out.push_back(child);
        else
            collectLeafField(child, out, depth + 1);
    }
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

ZEListDataModel::ZEListDataModel() : sorttype(std::make_shared<widgets::ZESortType>()) {}

// The names come from a std::set, so the text is in sorted order, not in the order of deletion: b
// and a give "a,b".
std::string ZEListDataModel::deletedfields() const {
    std::string out;
    if (!deletedFieldNames_) return out;
    for (const std::string& n : *deletedFieldNames_) out += (out.empty() ? "" : ",") + n;
    return out;
}

// Splits at commas, trims each piece and drops blank and repeated ones: "a, b,,a" gives the set a,
// b. The loop also runs with start equal to the size, where the piece is empty, and then ends
// because start moves past it.
void ZEListDataModel::setDeletedfields(const std::string& text) {
    std::set<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string piece = trimmed(text.substr(start, comma - start));
        if (!piece.empty()) names.insert(piece);
        start = comma + 1;
    }
    // A text without names leaves the earlier set in place, so it cannot be used to clear it;
    // reverttoDefault does that.
    if (!names.empty()) deletedFieldNames_ = std::move(names);
}

std::vector<XMLElement> ZEListDataModel::findLeafFields(const XMLElement& element) {
    std::vector<XMLElement> out;
    collectLeafField(element, out);
    return out;
}

bool ZEListDataModel::parseDataWithXml(const XMLElement& e) {
    leafFieldNames_.clear();
    // Tells whether the user's saved state has this attribute. Such page attributes are skipped
    // below, so the saved value wins.
    auto saved = [&](const std::string& attr) {
        return serializeAttributes_ && serializeAttributes_->find(attr);
    };
    // The model takes the attributes it knows; the others are the list's, or kept as other properties.
    {
        platform::ReadingPlace::Quiet quiet;
        if (lowerName(e) == "datamodel") {
            for (const auto& [attr, text] : e.attributes()) {
                if (saved(attr)) continue;
                // An attribute that names no settable property is kept in otherPropertys_, which
                // is not emptied between parses.
                if (!widgets::setPropertyValue(*this, Value(text), attr)) {
                    if (!otherPropertys_) otherPropertys_.emplace();
                    otherPropertys_->set(attr, text);
                }
            }
        } else {
            // Here the list element itself stands in for a model. Its name attribute belongs to
            // the list, so the model takes the fixed name instead, and attributes it does not know
            // are not kept.
            name = "default_datamodel";
            for (const auto& [attr, text] : e.attributes())
                if (attr != "name" && !saved(attr)) widgets::setPropertyValue(*this, Value(text), attr);
    }
    if (serializeAttributes_)
        for (const auto& [attr, text] : *serializeAttributes_)
            widgets::setPropertyValue(*this, Value(text), attr);
    }
    // The saved attributes serve one parse only. The column records in fieldSerializeInfos stay
    // and take part in later merges too.
    serializeAttributes_.reset();
    // A copy of its own, so the defaults do not depend on the page's tree. It must be set, like
    // leafFieldNames_, before the merge at the end reads it.
    xmlDefault_ = copyElement(e);
    // Groups are flattened here: field A followed by a group of B and C gives a, b, c. The merge
    // relies on this page order to place new columns.
    for (const XMLElement& child : e.children()) {
        const std::string kind = lowerName(child);
        if (kind == "sdb") {
            xmlSDB_ = copyElement(child);
        } else if (kind == "field") {
            if (isLeafElement(child)) {
                leafFieldNames_.push_back(lowerAttr(child, "name"));
            } else {
                for (const XMLElement& leaf : findLeafFields(child))
                    leafFieldNames_.push_back(lowerAttr(leaf, "name"));
            }
        }
    }
    dataModelViaMergePage();
    return true;
}

// Finds the top-level field that is the wanted leaf, bears its name as a group, or holds it at
// some depth. The leaf name must be lower case, as it is compared with lowered attributes. The
// index counts all children, not just fields: with an sdb, field a and a group holding b, asking
// for b gives 2. Without a match the element is empty and the index is kNotFound.
XMLElement ZEListDataModel::findTopField(const std::string& leaf, const XMLElement& element,
                                         size_t* outIndex) const {
    if (outIndex) *outIndex = kNotFound;
    size_t index = 0;
    for (const XMLElement& child : element.children()) {
        if (isFieldElement(child)) {
            bool holds = lowerAttr(child, "name") == leaf;
            if (!holds && !isLeafElement(child)) {
                for (const XMLElement& l : findLeafFields(child))
                    if (lowerAttr(l, "name") == leaf) holds = true;
            }
            if (holds) {
                if (outIndex) *outIndex = index;
                return child;
            }
        }
        ++index;
    }
    return {};
}

// Compares names exactly and returns the first match, so with duplicate records the earlier one
// counts. Records without a name are passed over.
InfoRef ZEListDataModel::findSerializeInfo(const std::string& infoName) const {
    for (const InfoRef& info : fieldSerializeInfos)
        if (info->name && *info->name == infoName) return info;
    return nullptr;
}

// Copies the top field from the page defaults and writes the saved widths and hidden flags onto
// the copy's leaves; xmlDefault_ itself stays as the page gave it. Leaves without a record keep
// the page's values.
XmlDoc ZEListDataModel::findAndCloneTopField(const std::string& leaf) const {
    XMLElement top = findTopField(leaf, rootOf(xmlDefault_), nullptr);
    if (!top) return nullptr;
    XmlDoc copy = copyElement(top);
    XMLElement c = copy->root();
    std::vector<XMLElement> leaves = isLeafElement(c) ? std::vector<XMLElement>{c} : findLeafFields(c);
    for (XMLElement& l : leaves) {
        InfoRef info = findSerializeInfo(lowerAttr(l, "name"));
        if (!info) continue;
        l.setAttribute("width", std::to_string(info->width));
        // A present attribute must be overwritten even when the column is shown, or the page's
        // "YES" would win over the user's choice. An absent one is added only for a hidden column.
        if (l.hasAttribute("hidden"))
            l.setAttribute("hidden", info->hidden ? "YES" : "NO");
        else if (info->hidden)
            l.setAttribute("hidden", "YES");
    }
    return copy;
}

// Parses the stored text anew on each call. Text that does not parse gives none, and the callers
// then treat the record as a short one with just name, width and hidden.
std::optional<platform::XMLDocument> ZEListDataModel::recordElement(
    const widgets::ZEFieldSerializeInfo& info) {
    if (!info.xmlField.isString()) return std::nullopt;
    auto doc = platform::XMLDocument::parse(info.xmlField.stringValue());
    if (!doc || !doc->root()) return std::nullopt;
    return doc;
}

void ZEListDataModel::dataModelViaMergePage() {
    // Without saved records the page is taken whole, root attributes included, and the deleted
    // names are not consulted.
    if (fieldSerializeInfos.empty()) {
        xmlNode_ = copyElement(rootOf(xmlDefault_));
        return;
    }
    const XMLElement page = rootOf(xmlDefault_);
    // The tops in their new order; each keeps its own document.
    std::vector<XmlDoc> tops;
    std::set<std::string> placedLeaves;
    // Tops placed, by their position in the page: unnamed groups are distinct groups.
    std::set<size_t> placedTops;
    // Shown columns first, in the user's order; hidden ones after, so that hiding a column never
    // moves its group ahead of the columns the user placed before it.
    std::vector<InfoRef> ordered;
    // Two passes keep the saved order within each part: records a, b (hidden), c become a, c, b.
    for (const InfoRef& info : fieldSerializeInfos)
        if (!info->hidden) ordered.push_back(info);
    for (const InfoRef& info : fieldSerializeInfos)
        if (info->hidden) ordered.push_back(info);
    for (const InfoRef& info : ordered) {
        const std::string recordName = info->name.value_or("");
        // A full record brings its own definition, so it is placed even when the page has no such
        // field.
        if (std::optional<platform::XMLDocument> full = recordElement(*info)) {
            // A column is placed once, whatever the records say.
            if (!placedLeaves.insert(recordName).second) continue;
            tops.push_back(copyElement(full->root()));
            continue;
        }
        size_t topIndex = kNotFound;
        if (!findTopField(recordName, page, &topIndex)) {
            HXLOG("页面配置文件中删除了“{}”节点！", recordName);
            continue;
        }
        // A group is placed once, where its first recorded leaf stands. With a group of b and c
        // and records b, a, c the result is the group, then a.
        if (!placedTops.insert(topIndex).second) continue;
        XmlDoc top = findAndCloneTopField(recordName);
        XMLElement t = top->root();
        if (isLeafElement(t)) {
            if (!placedLeaves.insert(lowerAttr(t, "name")).second) continue;
        } else {
            // Leaves already placed elsewhere are taken out of the group's copy. The loop runs
            // over a finished list of leaves, so removing one does not disturb the walk.
            for (XMLElement& l : findLeafFields(t))
                if (!placedLeaves.insert(lowerAttr(l, "name")).second) l.parent().removeChild(l);
        }
        tops.push_back(std::move(top));
    }
    auto indexOfTopHolding = [&](const std::string& leaf) {
        for (size_t i = 0; i < tops.size(); ++i) {
            XMLElement t = tops[i]->root();
            if (lowerAttr(t, "name") == leaf) return i;
            for (const XMLElement& l : findLeafFields(t))
                if (lowerAttr(l, "name") == leaf) return i;
        }
        return kNotFound;
    };
    bool announced = false;
    // Page columns that are neither placed nor deleted by the user are new since the state was
    // saved, and are fitted in here.
    for (size_t li = 0; li < leafFieldNames_.size(); ++li) {
        const std::string& leaf = leafFieldNames_[li];
        if (placedLeaves.count(leaf) || (deletedFieldNames_ && deletedFieldNames_->count(leaf))) continue;
        if (!announced) {
            HXLOG("待实现！！！");
            announced = true;
        }
        XMLElement direct;
        for (const XMLElement& child : page.children())
            if (isFieldElement(child) && isLeafElement(child) && lowerAttr(child, "name") == leaf) {
                direct = child;
                break;
            }
        // A new leaf inside a group the user never saved is not shown.
        if (!direct) continue;
        // A new column goes in front of the top holding the next page leaf that has a record. With
        // page a, x, b and tops b, a, column x looks for b and lands first: x, b, a. Only that one
        // neighbour is tried.
        size_t at = kNotFound;
        for (size_t next = li + 1; next < leafFieldNames_.size(); ++next)
            if (findSerializeInfo(leafFieldNames_[next])) {
                at = indexOfTopHolding(leafFieldNames_[next]);
                break;
            }
        // kNotFound is the largest size_t, so the minimum turns it into the end of the list and
        // the column is appended.
        at = std::min(at, tops.size());
        tops.insert(tops.begin() + static_cast<std::ptrdiff_t>(at), copyElement(direct));
        placedLeaves.insert(leaf);
    }
    // The merged tree gets a fresh root with the tops alone; attributes of the page's root are not
    // carried over, unlike in the branch without records.
    xmlNode_ = newElement("listview");
    for (const XmlDoc& t : tops) xmlNode_->root().appendCopy(t->root());
}

// Replaces the column records but only collects the attributes; they take effect in the next
// parseDataWithXml.
void ZEListDataModel::unserialzeInfo(const XMLElement& record) {
    fieldSerializeInfos.clear();
    for (const auto& [attr, text] : record.attributes()) {
        if (!serializeAttributes_) serializeAttributes_.emplace();
        serializeAttributes_->set(attr, text);
    }
    for (const XMLElement& child : record.children()) {
        if (!isFieldElement(child) || child.attribute("name").empty()) continue;
        auto info = std::make_shared<widgets::ZEFieldSerializeInfo>();
        // These three are set for both record forms, because the merge orders by hidden and looks
        // up by name even when the full text is present.
        for (const auto& [attr, text] : child.attributes())
            if (attr == "name" || attr == "width" || attr == "hidden")
                widgets::setPropertyValue(*info, Value(text), attr);
        // A caption marks a full record. Its whole element is kept as text, so it can be rebuilt
        // without the page.
        if (child.hasAttribute("caption")) info->xmlField = Value(child.toString(false));
        fieldSerializeInfos.push_back(std::move(info));
    }
}

XmlDoc ZEListDataModel::serializeInfo() const {
    XmlDoc doc = newElement("datamodel");
    XMLElement m = doc->root();
    m.setAttribute("name", name.value_or(""));
    m.setAttribute("lockcolumns", std::to_string(lockcolumns));
    if (sortfield && !sortfield->empty()) m.setAttribute("sortfield", *sortfield);
    const int8_t flag = sorttype ? sorttype->sortflag : 0;
    // A flag of -1 is ascending and 1 descending; other values, and a missing sort type, are
    // written as "none".
    m.setAttribute("sorttype", flag == -1 ? "asc" : (flag == 1 ? "desc" : "none"));
    if (deletedFieldNames_ && !deletedFieldNames_->empty()) m.setAttribute("deletedfields", deletedfields());
    for (const InfoRef& info : fieldSerializeInfos) {
        // A full record goes out as its stored element, and the width and hidden values held
        // beside it are not written.
        if (std::optional<platform::XMLDocument> full = recordElement(*info)) {
            m.appendCopy(full->root());
            continue;
        }
        XMLElement f = m.appendChild("Field");
        f.setAttribute("name", info->name.value_or(""));
        f.setAttribute("width", std::to_string(info->width));
        if (info->hidden) f.setAttribute("hidden", "YES");
    }
    return doc;
}

// Works out the set afresh rather than adding to it, so a column that is back is no longer
// deleted. Leaves a, b, c with columns a, c, x give b alone; x is not a page leaf and plays no
// part.
void ZEListDataModel::collectDeletedFieldInPagefile(const std::vector<std::shared_ptr<ZEColumn>>& columns) {
    if (columns.empty()) return;
    std::set<std::string> deleted;
    for (const std::string& leaf : leafFieldNames_) {
        bool borne =
            std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c->name == leaf; });
        if (!borne) deleted.insert(leaf);
    }
    if (deleted.empty())
        deletedFieldNames_.reset();
    else
        deletedFieldNames_ = std::move(deleted);
}

// Forgets the user's columns but does not merge: xmlNode_ keeps the old layout until
// dataModelViaMergePage or a parse runs.
void ZEListDataModel::reverttoDefault() {
    deletedFieldNames_.reset();
    fieldSerializeInfos.clear();
}

// ---- manager

std::shared_ptr<ZEListDataModel> ZEListDataModelMgr::dataModelWithName(const std::string& modelName) const {
    for (const auto& m : dataModels)
        if (m->name && *m->name == modelName) return m;
    return nullptr;
}

// Creates the model when the name is new, so saved state can be read before the page has defined
// its models and the parse then finds the same object.
std::shared_ptr<ZEListDataModel> ZEListDataModelMgr::findOrAppend(const std::string& key) {
    if (auto m = dataModelWithName(key)) return m;
    auto m = std::make_shared<ZEListDataModel>();
    m->name = key;
    dataModels.push_back(m);
    return m;
}

// Uses the first "datamodels" child if there is one. Otherwise the list element itself is parsed
// as the default model, so a page without named models still gets one. The result is false only
// when no model exists at all.
bool ZEListDataModelMgr::loadDataWithXml(const XMLElement& listElement) {
    XMLElement models;
    for (const XMLElement& child : listElement.children())
        if (lowerName(child) == "datamodels") {
            models = child;
            break;
        }
    if (models) {
        for (const XMLElement& child : models.children()) {
            if (lowerName(child) != "datamodel") continue;
            const std::string key = lowerAttr(child, "name");
            auto m = findOrAppend(key);
            m->parseDataWithXml(child);
            if (!m->name || m->name->empty()) m->name = key;
        }
    } else {
        findOrAppend("default_datamodel")->parseDataWithXml(listElement);
    }
    return !dataModels.empty();
}

// Reads the first "datamodels" child only. A saved model that the page does not define is created
// as well, and so is written out again by serializeInfo.
void ZEListDataModelMgr::unserialzeInfo(const XMLElement& saved) {
    for (const XMLElement& child : saved.children()) {
        if (lowerName(child) != "datamodels") continue;
        for (const XMLElement& m : child.children())
            if (lowerName(m) == "datamodel") findOrAppend(lowerAttr(m, "name"))->unserialzeInfo(m);
        break;
    }
}

XmlDoc ZEListDataModelMgr::serializeInfo() const {
    XmlDoc doc = newElement("listview");
    if (dataModels.empty()) return doc;
    XMLElement models = doc->root().appendChild("datamodels");
    for (const auto& m : dataModels) models.appendCopy(m->serializeInfo()->root());
    return doc;
}

// Resolves references by editing the given element in place: a datamodel's sdb and model
// attributes are replaced by copies of the definitions they name. It has to run before
// parseDataWithXml, which looks for the sdb as a child.
void ZEListDataModelMgr::extendDatamodel(const XMLElement& element) {
    std::vector<std::pair<std::string, XMLElement>> sdbs, modelDefs;
    for (const XMLElement& child : element.children()) {
        // Gathering stops once both kinds are found, so further "data" or "models" elements after
        // that point are not read.
        if (!sdbs.empty() && !modelDefs.empty()) break;
        const std::string kind = lowerName(child);
        if (kind == "data") {
            for (const XMLElement& s : child.children())
                if (lowerName(s) == "sdb" && s.hasAttribute("name"))
                    sdbs.emplace_back(lowerAttr(s, "name"), s);
        } else if (kind == "models") {
            for (const XMLElement& s : child.children())
                if (lowerName(s) == "model" && s.hasAttribute("name"))
                    modelDefs.emplace_back(lowerAttr(s, "name"), s);
        }
    }
    if (sdbs.empty() && modelDefs.empty()) return;
    auto lookup = [](const auto& defs, const std::string& key) {
        XMLElement found;
        for (const auto& [n, e] : defs)
            if (n == key) found = e;  // a later definition replaces an earlier one
        return found;
    };
    for (XMLElement dm : element.children()) {
        if (lowerName(dm) != "datamodel") continue;
        if (dm.hasAttribute("sdb")) {
            // The copy loses its name but stays an sdb child. The reference attribute is removed
            // afterwards even if no definition matched.
            if (XMLElement s = lookup(sdbs, lowerAttr(dm, "sdb"))) dm.appendCopy(s).removeAttribute("name");
            dm.removeAttribute("sdb");
        }
        if (dm.hasAttribute("model")) {
            if (XMLElement s = lookup(modelDefs, lowerAttr(dm, "model"))) dm.appendCopiesOfChildren(s);
            dm.removeAttribute("model");
        }
    }
}

}  // namespace list
