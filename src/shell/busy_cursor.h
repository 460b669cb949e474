#pragma once
// The busy cursor while fetches are in flight. The windows stay usable during
// a fetch, so it is the arrow with a small hourglass (Qt::BusyCursor), not the
// hourglass alone.

namespace brindlow {

// Shows Qt::BusyCursor over the program's windows whenever the fetch engine
// has fetches in flight, from now on. Called once at start-up.
void showBusyCursorWhileFetching();

}  // namespace brindlow
