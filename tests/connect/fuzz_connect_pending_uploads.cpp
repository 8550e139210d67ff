// Pending uploads as a quit left them in the user's folder: restored, saved again identically, and
// built into an upload engine whose commit is encoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "connect/SDBUpdateDataPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto packet = connection::SDBUpdateDataPacket::restore(data, size);
    if (!packet) return 0;
    std::vector<uint8_t> again = packet->save();
    if (!connection::SDBUpdateDataPacket::restore(again.data(), again.size())) abort();
    if (packet->buildUploadEngine()) {
        int32_t n = 0;
        free(packet->getUploadEngine()->Commit(&n));
    }
    return 0;
}
