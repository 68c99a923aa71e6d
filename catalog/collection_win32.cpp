// The collection's platform on Windows: the keep's whole-file writes, the
// stories of the system's sources, the kept copies of a picture.
#include <memory>

#include "catalog/collection_seam.h"
#include "catalog/delete_picture.h"
#include "catalog/keep_pictures_seam.h"
#include "services/story_sources.h"

namespace {

class Win32CollectionPlatform final : public CollectionPlatform {
 public:
  explicit Win32CollectionPlatform(const FilePlatform& files) : files_(files) {}

  KeepReport Keep(const PushCatalog& pictures, const Text& folder, const Text& assetFolder,
                  bool desktop, const KeepWatch& watch) const override {
    const std::shared_ptr<const StoryBook> stories =
        ReadStoryBook(Win32StoryPlatform(), assetFolder, desktop);
    return KeepAllPictures(files_, pictures, folder, stories.get(), watch);
  }

  std::vector<Text> KeptCopies(const Text& folder, Bytes bytes) const override {
    return ::KeptCopies(folder, bytes);
  }

 private:
  const FilePlatform files_;
};

}  // namespace

std::unique_ptr<CollectionPlatform> MakeWin32CollectionPlatform(const FilePlatform& files) {
  return std::make_unique<Win32CollectionPlatform>(files);
}
