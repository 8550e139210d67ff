// A cast to an interface an object may implement, asked of every view of a page while it is built,
// styled and restored: the dynamic types found not to implement it are remembered (by their type
// record), so most views skip the cast across their several bases. Per thread and bounded.
#pragma once

#include <typeinfo>
#include <vector>

namespace widgets {

template <class I, class T>
I* interfaceOf(T* object) {
    if (!object) return nullptr;
    thread_local std::vector<const std::type_info*> without;
    const std::type_info& type = typeid(*object);
    for (const std::type_info* t : without)
        if (t == &type) return nullptr;
    I* found = dynamic_cast<I*>(object);
    if (!found && without.size() < 64) without.push_back(&type);
    return found;
}

}  // namespace widgets
