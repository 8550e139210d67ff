/*
 * Frees a body's malloc'd block unless a frame batch owns it.
 */
#include "net/CMSMessageBody.h"

#include <cstdlib>

namespace HalvexBase {

CMSMessageBody::~CMSMessageBody() {
    if (data && !borrowed) free(data - offset);
}

}  // namespace HalvexBase
