// Free slots in the process's GDI handle table, counted exactly: brushes are
// made until the table is full, then deleted. (Wine's GetGuiResources gives 0;
// the table is per process, so the count is taken in the process under test.)
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

inline std::size_t FreeGdiSlots() {
  std::vector<HBRUSH> brushes;
  brushes.reserve(70000);
  for (;;) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    if (brush == nullptr) break;
    brushes.push_back(brush);
  }
  for (HBRUSH brush : brushes) DeleteObject(brush);
  return brushes.size();
}
