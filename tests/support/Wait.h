#pragma once

#include <functional>

// The application object that event processing and some database drivers need, made once.
void ensureApp();

// Polls condition until it holds or the deadline passes, running the event loop meanwhile.
bool waitUntil(const std::function<bool()> &condition, int msecs);
