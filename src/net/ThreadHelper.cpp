/*
 * Starts run() on a std::thread, reports a failed creation as false, and lets wait() skip the join
 * on the thread itself, which could never finish.
 */
#include "net/ThreadHelper.h"

#include <cstdio>
#include <system_error>

namespace halvex::log4z {

bool ThreadHelper::start() {
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        printf("log4z: create log4z thread error! \r\n");
        printf("\n");
        return false;
    }
    return true;
}

bool ThreadHelper::wait() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return true;
}

}  // namespace halvex::log4z
