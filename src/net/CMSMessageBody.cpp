#include "net/CMSMessageBody.h"

#include <cstdlib>

namespace HalvexBase {

CMSMessageBody::~CMSMessageBody() {
    free(data);
}

}  // namespace HalvexBase
