#pragma once
// A thread that carries a name for ps -L, top -H and debuggers (at most 15 bytes): set by the creator
// before it goes on, so nobody sees the thread under its creator's name, and by the thread itself.

#include <pthread.h>

#include <thread>
#include <utility>

namespace HalvexBase {

template <typename F>
std::thread NamedThread(const char* name, F&& body) {
    std::thread thread([name, body = std::forward<F>(body)]() mutable {
        pthread_setname_np(pthread_self(), name);
        body();
    });
    pthread_setname_np(thread.native_handle(), name);
    return thread;
}

}  // namespace HalvexBase
