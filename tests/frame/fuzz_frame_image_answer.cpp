// Any bytes as an image answer: records only inside the answer, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frame/ImageAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto answer = frame::parseImageAnswer(bytes))
        for (std::string_view image : answer->images)
            if (image.data() < bytes.data() || image.data() + image.size() > bytes.data() + bytes.size()) std::abort();
    return 0;
}
