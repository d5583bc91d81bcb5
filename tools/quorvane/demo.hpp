// `quorvane demo`: every kind of text for a sample account, made and opened again.
#ifndef QUORVANE_TOOLS_DEMO_HPP
#define QUORVANE_TOOLS_DEMO_HPP

#include "report.hpp"

namespace quorvane::tool {

// demoCommand fills `out` with each step and whether every check held; throws Absent when a
// check fails or a random source does.
void demoCommand(Report& out);

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_DEMO_HPP
