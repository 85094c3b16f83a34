#pragma once

#include <functional>

// Runs work(0) .. work(count - 1), each once, on the calling thread and on the worker threads
// of the plots' own pool, and returns when all have run. The calling thread takes its share
// rather than waiting idle, and never waits for a worker that has not begun: what no worker
// has taken by then, it does itself. The calls must not depend on each other's order.
void RunPlotWork(int count, const std::function<void(int)> &work);
