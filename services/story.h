// A picture's story, as Windows keeps it beside the picture: a title (most
// often the place), a line of description, the photographer's credit, and a
// link to learn more.
//
// The texts come from files and a registry value that other programs write:
// they are UTF-8, read defensively, and nothing in them is ever run. A link
// is only opened through OpenableLink.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/text.h"

struct PictureStory {
  // UTF-8, as Windows wrote them.
  std::string title;
  std::string description;
  std::string credit;
  // The address to learn more, as given: any scheme, never opened as it is.
  std::string link;

  bool empty() const {
    return title.empty() && description.empty() && credit.empty() && link.empty();
  }
};

// The http or https address of a story's link, the one thing that may be
// handed to the browser ("microsoft-edge:" before one is dropped); empty for
// any other scheme and for a malformed address.
std::string OpenableLink(std::string_view link);

// SHA-256 of a picture's bytes.
using PictureHash = std::array<std::uint8_t, 32>;

// The stories of the pictures, as read from every source at one time; a
// value that is read once and then only looked up in (several threads may
// look up at once).
class StoryBook {
 public:
  virtual ~StoryBook() = default;
  // The story of the picture at path (its full path), whose bytes hash to
  // hash where that is known; nullptr when no source tells of it.
  virtual std::shared_ptr<const PictureStory> Find(const Text& path,
                                                   const PictureHash* hash) const = 0;
};
