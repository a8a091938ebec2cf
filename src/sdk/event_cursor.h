#pragma once
#include <windows.h>

#include <cstddef>

template <typename Listener>
class SynchronyzedObjectContainer;

// One walk over a listener container: the next position to visit. While the walk is under way
// the container keeps it in its list of walks, which tells a listener calling back from inside
// the walk apart from any other caller.
template <typename Listener>
struct EventCursor
{
    std::size_t position = 0;
    SynchronyzedObjectContainer<Listener>* container = nullptr;
    DWORD walker = 0;
    EventCursor* nextWalk = nullptr;
};
