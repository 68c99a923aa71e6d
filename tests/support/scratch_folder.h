// A folder of its own under the system's temporary folder for one test case,
// removed with everything in it afterwards, and the index file's place in it.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace fixtures {

// A path as the program's UTF-8 text.
inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Named "verandel-<tag>-<random>-<serial>".
struct ScratchFolder {
  std::filesystem::path folder;
  explicit ScratchFolder(const std::string& tag) {
    static int serial = 0;
    folder = std::filesystem::temp_directory_path() /
             ("verandel-" + tag + "-" + std::to_string(std::random_device{}()) + "-" +
              std::to_string(++serial));
    std::filesystem::create_directories(folder);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string index() const { return Utf8(folder / "catalog.sqlite3"); }
};

}  // namespace fixtures
