#include "net/CMSMessageBody.h"

#include <cstdlib>

namespace HalvexBase {

CMSMessageBody::~CMSMessageBody() {
    if (data) free(data - offset);
}

}  // namespace HalvexBase
