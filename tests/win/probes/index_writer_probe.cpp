// Writes the catalogue's index from a process of its own, for the tests of
// writers killed or side by side:
//   index_writer_probe PATH loop
//     rewrites the same 300 files with the width of each generation, one
//     transaction each, and after each puts the generation on the unwanted
//     list, until it is killed;
//   index_writer_probe PATH files TAG
//     writes 40 files of its own (TAG\n) one transaction each, and puts
//     each one's number plus TAG * 1000 on the unwanted list; ends with 0
//     when every write was done, 1 when one was not.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/catalog_index.h"

namespace {

std::vector<IndexedFile> Generation(std::int32_t width) {
  std::vector<IndexedFile> files;
  for (int n = 0; n < 300; ++n) {
    IndexedFile file;
    file.path = "C:\\Assets\\" + std::to_string(n);
    file.size = 1000u + static_cast<std::uint64_t>(n);
    file.writeTime = 133000000000000000u;
    file.width = width;
    file.height = 1080;
    file.showable = true;
    files.push_back(file);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[2];
  CatalogIndex index(argv[1], 10000);
  if (index.opening() == CatalogIndex::Opening::Missing) return 1;
  if (mode == "loop") {
    for (std::int32_t generation = 2;; ++generation) {
      index.Store(Generation(generation), {});
      index.AddUnwanted(static_cast<std::uint64_t>(generation));
    }
  }
  if (mode == "files" && argc >= 4) {
    const int tag = std::atoi(argv[3]);
    for (int n = 0; n < 40; ++n) {
      IndexedFile file;
      file.path = std::string(argv[3]) + "\\" + std::to_string(n);
      file.size = 1;
      file.writeTime = 1;
      file.width = 2;
      file.height = 1;
      if (!index.Store({file}, {})) return 1;
      if (!index.AddUnwanted(static_cast<std::uint64_t>(tag * 1000 + n))) return 1;
    }
    return 0;
  }
  return 2;
}
