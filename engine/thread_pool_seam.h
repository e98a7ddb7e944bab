#pragma once

// A seam for test programs, bound when a program is linked. A test program
// may define this function (tests/support/serial_execution.cpp does); while
// it returns true, parallelFor runs every range on the calling thread in
// order, the plain loop that parallel results are compared with. The engine
// only declares it, weakly: a program that does not define it (the
// application) always spreads the work, and has no switch to turn that off.
namespace engine {

[[gnu::weak]] bool parallelForRunsOnCaller() noexcept;

}  // namespace engine
