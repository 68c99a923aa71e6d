// What the scan tests, portable and Windows, read back from a catalogue.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/push_catalog.h"
#include "tests/support/doctest.h"

// The entries' names in the catalogue's order, each followed by a space.
inline std::string Names(const PushCatalog& catalog) {
  std::string names;
  for (std::int32_t p = 1; p <= catalog.Count(); ++p) names += catalog.EntryAt(p).name + " ";
  return names;
}

// The catalogue holds the placeholder entry and nothing else.
inline void CheckPlaceholder(const PushCatalog& catalog) {
  CHECK_EQ(catalog.Count(), 1);
  if (catalog.Count() != 1) return;
  PushEntry entry = catalog.EntryAt(1);
  CHECK_EQ(entry.name, std::string("未搜索到推送"));
  CHECK_EQ(entry.path, std::string("未搜索到推送"));
  CHECK_EQ(entry.width, 0);
  CHECK_EQ(entry.height, 0);
  CHECK_EQ(entry.date, 0.0);
}
