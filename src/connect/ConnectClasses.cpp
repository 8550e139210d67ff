/*
 * Calls staticClass() on four packet and engine classes and discards the results; a further class
 * that needs this call must join the list.
 */
#include "connect/ConnectClasses.h"

#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCTableBasePacket.h"

namespace connection {

void registerConnectClasses() {
    for (const platform::Class* cls : {&SDBPhasePacket::staticClass(), &SDBQueryDataPacket::staticClass(),
                                       &SDBQueryEngine::staticClass(), &ZHFCTableBasePacket::staticClass()})
        (void)cls;
}

}  // namespace connection
