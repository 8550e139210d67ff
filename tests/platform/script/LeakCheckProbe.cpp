// A process that runs a script in the engine and then loses a block. Run under the leak checker (the
// sanitized build's test of it), the block must be reported: the checker once crashed at exit in every
// process that had opened the engine, so leaks in those processes went unseen.
#include <cstdio>
#include <cstdlib>

#include "platform/script/ScriptContext.h"

namespace {

// Out of line, so no live frame still holds the block when the checker looks.
__attribute__((noinline)) void loseABlock() {
    void* volatile block = std::malloc(4096);
    std::printf("a block of 4096 bytes at %p is lost\n", block);
    block = nullptr;
}

}  // namespace

int main() {
    {
        platform::ScriptContext context;
        const platform::Value answer = context.evaluate("[1, 2, 3].map(function (x) { return x * 2; }).join(',')");
        std::printf("the engine answered %s\n", answer.stringValue().c_str());
    }
    loseABlock();
    return 0;
}
