// A generated library page for the page benchmarks: rows of panels, each a row of small widgets laid
// out by visual-format constraints, on a dark page style.
#pragma once

#include <string>

namespace bench {

// `pageAttributes` go into the page element; `widget` is the alias of each small widget; with
// `panelDesc` every panel also carries its name as desc.
inline std::string PanelPage(const std::string& pageAttributes, int panels, int perPanel, const std::string& widget,
                             bool panelDesc) {
    std::string xml = "<page " + pageAttributes +
                      ">\n<style><view><backcolor>#202020</backcolor><forecolor>#E0E0E0</forecolor></view>"
                      "</style>\n";
    std::string constraints = "<constraints>\n";
    for (int p = 0; p < panels; ++p) {
        const std::string panel = "panel" + std::to_string(p);
        xml += "<view name=\"" + panel + "\"" + (panelDesc ? " desc=\"" + panel + "\"" : std::string()) + ">\n";
        std::string row = "H:|", views;
        for (int w = 0; w < perPanel; ++w) {
            const std::string name = panel + "_w" + std::to_string(w);
            xml += "  <" + widget + " name=\"" + name + "\" text=\"" + name + "\"/>\n";
            row += "-(2)-[" + name + "(40)]";
            views += (w ? "," : "") + name;
            constraints += "<vfl format=\"V:|-(2)-[" + name + "(16)]\" views=\"" + name + "\"/>\n";
        }
        xml += "</view>\n";
        constraints += "<vfl format=\"" + row + "\" views=\"" + views + "\"/>\n";
        constraints += "<vfl format=\"H:|-(0)-[" + panel + "]-(0)-|\" views=\"" + panel + "\"/>\n";
        constraints += "<vfl format=\"V:|-(" + std::to_string(p * 20) + ")-[" + panel + "(20)]\" views=\"" +
                       panel + "\"/>\n";
    }
    return xml + constraints + "</constraints>\n</page>\n";
}

}  // namespace bench
