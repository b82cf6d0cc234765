#pragma once
// For tests of the page tools, which cannot wait kPageToolTimeLimitMs for a tool to be ended.

// The time limit of every later tool run; 0 or less restores kPageToolTimeLimitMs.
void SetPageToolTimeLimit(int milliseconds);
