// Calling every member of a list of attached objects (a dataset's data sources, a source's
// links) when a call may detach members: each member present when the round starts is
// called unless it has been detached meanwhile. The snapshot lives on the stack for the
// usual handful of members, so a notification costs no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace host::db_detail {

template <class T, class F>
void ForEachAttached(const std::vector<T*>& List, F&& Call) {
    constexpr std::size_t Small = 8;
    T* Fixed[Small];
    std::vector<T*> Large;
    T* const* Items = Fixed;
    const std::size_t Count = List.size();
    if (Count <= Small) {
        std::copy(List.begin(), List.end(), Fixed);
    } else {
        Large = List;
        Items = Large.data();
    }
    for (std::size_t I = 0; I < Count; ++I) {
        bool StillAttached = I < List.size() && List[I] == Items[I];
        if (!StillAttached)
            StillAttached = std::find(List.begin(), List.end(), Items[I]) != List.end();
        if (StillAttached)
            Call(Items[I]);
    }
}

}  // namespace host::db_detail
