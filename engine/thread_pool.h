#pragma once
#include <cstddef>
#include <functional>

// The engine's own small thread pool, sized to the machine's cores. Work is
// split into ranges; every range runs the same code it would run in a plain
// loop, so the results do not depend on how the work was split.
namespace engine {

// Calls body(begin, end) for consecutive ranges that cover [0, count), each at
// most `grain` long, spread over the pool and the calling thread; returns when
// all have run. Safe to call from several threads at once and from inside a
// body. The first exception a body throws is rethrown here once every range
// already started has ended; ranges not yet started are skipped.
void parallelFor(std::size_t count, std::size_t grain,
                 const std::function<void(std::size_t begin, std::size_t end)>& body);

// Number of threads that take part in a parallelFor, the caller included.
std::size_t concurrency();

}  // namespace engine
