#pragma once

namespace formula {

// What the value-range calculation reads of an indicator line object's parameter record, which
// the line object hands over through the run record's pParam. Tables are indexed by output line.
struct analysis_HXType {
    char lineType[16] = {};  // drawing type per line; 9 volume sticks drawn up from zero
    char lineMask[16] = {};  // bits 0 and 3 keep a line out of the value range
};

struct analysis_JSParam {
    char b_DrawFlag[16] = {};  // 1 for a line that is drawn
};

struct analysis_Paramete {
    analysis_HXType hx_Def;
    analysis_JSParam js_Param;
};

}  // namespace formula
