// The one page kit of bench_containers (the terminal starts once a process): the loopback server with
// 30 stocks, enough for a grid of charts over quote records.
#pragma once

#include "tests/kit/PageKit.h"

namespace containersbench {

inline kit::PageKit& benchKit() {
    static kit::PageKit kit([] {
        kit::PageKitOptions options;
        options.stocks = 30;
        return options;
    }());
    return kit;
}

}  // namespace containersbench
