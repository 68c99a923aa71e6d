// The pictures' stories as other programs write them: JSON texts read with
// nlohmann-json, never trusting a field to be there or to have its type, and
// the book that matches them to pictures.
//
// No exception leaves the parser: it is asked not to throw on bad input, and
// every value is looked at through its type test and find(), never at() or
// get<>() on a type it may not have. A text nested deeper than
// kStoryMaxDepth is turned away before it is parsed, so that neither the
// parser's bookkeeping nor the values' destruction grows with the nesting.
#include "services/story.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace {

using Json = nlohmann::json;

// Whether the brackets of a JSON text (those outside strings) nest at most
// kStoryMaxDepth deep. Bad JSON passes: the parser turns it away.
bool ShallowEnough(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kStoryMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The JSON value of a text; a discarded value for a text that is too large,
// too deep or no JSON.
Json ParseJson(std::string_view text) {
  if (text.size() > kStoryMaxFileBytes || !ShallowEnough(text))
    return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

// The member key of an object; nullptr for a missing member or a value that
// is no object.
const Json* Member(const Json* value, const char* key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

// The value at a path of members.
const Json* At(const Json* value, std::initializer_list<const char*> keys) {
  for (const char* key : keys) value = Member(value, key);
  return value;
}

// The element of an array at index; nullptr past its end or for no array.
const Json* Element(const Json* value, std::size_t index) {
  if (value == nullptr || !value->is_array() || index >= value->size()) return nullptr;
  return &(*value)[index];
}

// A string value as the program takes it: UTF-8, at most
// kStoryMaxStringBytes long, no NUL; the empty string for anything else.
std::string StringOf(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::string();
  const std::string& text = value->get_ref<const std::string&>();
  if (text.size() > kStoryMaxStringBytes || text.find('\0') != std::string::npos ||
      !IsValidUtf8(text))
    return std::string();
  return text;
}

// A text field that some shapes write as a string and others as an object
// holding it under "tx" or "text".
std::string TextField(const Json* value) {
  if (value != nullptr && value->is_object()) {
    std::string text = StringOf(Member(value, "tx"));
    return text.empty() ? StringOf(Member(value, "text")) : text;
  }
  return StringOf(value);
}

std::optional<PictureHash> HashOf(const Json* value) {
  const std::string text = StringOf(value);
  if (text.empty()) return std::nullopt;
  return HashFromBase64(text);
}

// The story of the lock screen's own shape (a file of its cache, or an older
// downloaded reply): the first item that is an info hotspot, else the first
// item's description.
PictureStory LockScreenShapeStory(const Json& root) {
  PictureStory story;
  const Json* items = Member(&root, "items");
  if (items != nullptr && items->is_array()) {
    for (const Json& item : *items) {
      const Json* properties = Member(&item, "properties");
      if (StringOf(At(properties, {"template", "text"})) != "infoHotspot") continue;
      story.title = StringOf(At(properties, {"title", "text"}));
      story.description = StringOf(At(properties, {"description", "text"}));
      story.credit = StringOf(At(properties, {"copyright", "text"}));
      if (!story.empty()) return story;
    }
  }
  story.description = StringOf(At(Element(items, 0), {"properties", "description", "text"}));
  return story;
}

// One downloaded item's "ad", in the current shape or the older one.
std::optional<ToldStory> DownloadedStory(const Json& ad) {
  ToldStory told;
  told.hash = HashOf(At(&ad, {"image_fullscreen_001_landscape", "sha256"}));
  if (told.hash) {
    told.story.title = StringOf(At(&ad, {"title_text", "tx"}));
    told.story.credit = StringOf(At(&ad, {"copyright_text", "tx"}));
    told.story.link = StringOf(At(&ad, {"title_destination_url", "u"}));
  } else {
    told.hash = HashOf(At(&ad, {"properties", "landscapeImage", "sha256"}));
    if (!told.hash) return std::nullopt;
    told.story = LockScreenShapeStory(ad);
  }
  if (told.story.empty()) return std::nullopt;
  return told;
}

// One picture of the desktop's value: its fields inside "ad", or in the
// element itself.
std::optional<ToldStory> DesktopStory(const Json& element) {
  const Json* ad = Member(&element, "ad");
  const Json& fields = ad != nullptr && ad->is_object() ? *ad : element;
  if (!fields.is_object()) return std::nullopt;
  ToldStory told;
  for (const char* image : {"landscapeImage", "portraitImage"}) {
    std::string path = StringOf(At(&fields, {image, "asset"}));
    if (!path.empty()) told.paths.push_back(std::move(path));
  }
  if (told.paths.empty()) return std::nullopt;
  told.story.title = TextField(Member(&fields, "title"));
  told.story.description = TextField(Member(&fields, "description"));
  told.story.credit = TextField(Member(&fields, "copyright"));
  told.story.link = TextField(Member(&fields, "ctaUri"));
  // The hover text holds the place and the credit on two lines: it stands in
  // for either where the fields themselves are missing.
  const std::string hover = TextField(Member(&fields, "iconHoverText"));
  const std::size_t lineEnd = hover.find_first_of("\r\n");
  if (told.story.title.empty()) told.story.title = hover.substr(0, lineEnd);
  if (told.story.credit.empty() && lineEnd != std::string::npos) {
    const std::size_t next = hover.find_first_not_of("\r\n", lineEnd);
    if (next != std::string::npos)
      told.story.credit = hover.substr(next, hover.find_first_of("\r\n", next) - next);
  }
  if (told.story.empty()) return std::nullopt;
  return told;
}

bool IsHttpLink(std::string_view link, std::size_t* schemeLength) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (link.size() < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      const char c = link[i];
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != scheme[i]) {
        same = false;
        break;
      }
    }
    if (same) {
      *schemeLength = scheme.size();
      return true;
    }
  }
  return false;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string OpenableLink(std::string_view link) {
  if (link.size() > kStoryMaxStringBytes || !IsValidUtf8(link)) return std::string();
  if (StartsWithNoCase(link, "microsoft-edge:")) link.remove_prefix(15);
  std::size_t schemeLength = 0;
  if (!IsHttpLink(link, &schemeLength)) return std::string();
  // Nothing that would end the address early or be read as a second
  // argument: no blank, no control character, no quote, no backslash.
  for (const char c : link) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\\') return std::string();
  }
  // The host: letters, digits, dots and hyphens, then perhaps a port.
  const std::string_view rest = link.substr(schemeLength);
  const std::size_t hostEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, hostEnd);
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() || host.front() == '.' || host.front() == '-') return std::string();
  for (const char c : host) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
    if (!fits) return std::string();
  }
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return std::string();
    for (const char c : port)
      if (c < '0' || c > '9') return std::string();
  }
  return std::string(link);
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::optional<PictureHash> HashFromBase64(std::string_view text) {
  // 32 bytes are 43 characters, and one '=' when padded.
  if (text.size() == 44) {
    if (text.back() != '=') return std::nullopt;
    text.remove_suffix(1);
  }
  if (text.size() != 43) return std::nullopt;
  PictureHash hash{};
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t out = 0;
  for (const char c : text) {
    const int value = Base64Value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      hash[out++] = static_cast<std::uint8_t>((bits >> held) & 0xFFu);
    }
  }
  // 43 characters carry 258 bits: the two left over must be zero.
  if (out != hash.size() || (bits & ((1u << held) - 1u)) != 0) return std::nullopt;
  return hash;
}

std::vector<ToldStory> ParseLockScreenStory(std::string_view json) {
  const Json root = ParseJson(json);
  if (!root.is_object()) return {};
  ToldStory told;
  const Json* image = At(&root, {"properties", "landscapeImage"});
  std::string path = StringOf(Member(image, "image"));
  if (!path.empty()) told.paths.push_back(std::move(path));
  told.hash = HashOf(Member(image, "sha256"));
  if (told.paths.empty() && !told.hash) return {};
  told.story = LockScreenShapeStory(root);
  if (told.story.empty()) return {};
  std::vector<ToldStory> stories;
  stories.push_back(std::move(told));
  return stories;
}

std::vector<ToldStory> ParseDownloadedReplies(std::string_view json) {
  const Json root = ParseJson(json);
  const Json* items = At(&root, {"batchrsp", "items"});
  std::vector<ToldStory> stories;
  if (items == nullptr || !items->is_array()) return stories;
  for (const Json& item : *items) {
    const Json* inner = Member(&item, "item");
    if (inner == nullptr || !inner->is_string()) continue;
    const Json reply = ParseJson(inner->get_ref<const std::string&>());
    const Json* ad = Member(&reply, "ad");
    if (ad == nullptr || !ad->is_object()) continue;
    if (std::optional<ToldStory> told = DownloadedStory(*ad)) stories.push_back(std::move(*told));
  }
  return stories;
}

std::vector<ToldStory> ParseDesktopCreatives(std::string_view json) {
  const Json root = ParseJson(json);
  std::vector<ToldStory> stories;
  if (!root.is_array()) return stories;
  for (const Json& element : root) {
    if (std::optional<ToldStory> told = DesktopStory(element)) stories.push_back(std::move(*told));
  }
  return stories;
}

Text FoldedPath(const Text& path) {
  Text folded = path;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(folded[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < folded.size()) {
      ++i;  // the trail byte of a double-byte character stays as it is
    } else if (byte >= 'A' && byte <= 'Z') {
      folded[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return folded;
}

namespace {

std::size_t LastSeparator(const Text& path) {
  std::size_t last = Text::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < path.size()) {
      ++i;  // a trail byte 0x5C is no separator
    } else if (byte == '\\' || byte == '/') {
      last = i;
    }
  }
  return last;
}

}  // namespace

Text PathFolderPart(const Text& path) {
  const std::size_t last = LastSeparator(path);
  return last == Text::npos ? Text() : path.substr(0, last);
}

namespace {

// The names of a folder's path, split at every separator (a trail byte 0x5C
// is none); an empty name where two separators meet or the path begins with
// one.
std::vector<Text> FolderNames(const Text& folder) {
  std::vector<Text> names(1);
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const auto byte = static_cast<unsigned char>(folder[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < folder.size()) {
      names.back() += folder.substr(i, 2);
      ++i;
    } else if (byte == '\\' || byte == '/') {
      names.emplace_back();
    } else {
      names.back() += folder[i];
    }
  }
  return names;
}

// "\\?\C:\..." names what "C:\..." does.
Text WithoutLongPathPrefix(const Text& path) {
  const bool drive = path.size() >= 6 && (path.compare(0, 4, "\\\\?\\") == 0) &&
                     ((path[4] >= 'A' && path[4] <= 'Z') || (path[4] >= 'a' && path[4] <= 'z')) &&
                     path[5] == ':';
  return drive ? path.substr(4) : path;
}

}  // namespace

Text NameInFolder(const Text& path, const std::vector<Text>& spellings) {
  const Text plain = WithoutLongPathPrefix(path);
  const std::size_t last = LastSeparator(plain);
  if (last == Text::npos) return Text();
  const Text name = plain.substr(last + 1);
  if (name.empty() || name == "." || name == "..") return Text();
  const std::vector<Text> names = FolderNames(FoldedPath(plain.substr(0, last)));
  std::vector<std::vector<Text>> spelled;
  for (const Text& spelling : spellings) {
    if (spelling.empty()) continue;
    std::vector<Text> theirs = FolderNames(FoldedPath(spelling));
    if (theirs.size() == names.size()) spelled.push_back(std::move(theirs));
  }
  if (spelled.empty()) return Text();
  for (std::size_t at = 0; at < names.size(); ++at) {
    const bool same = std::any_of(spelled.begin(), spelled.end(), [&](const std::vector<Text>& s) {
      return !names[at].empty() && names[at] != "." && names[at] != ".." && s[at] == names[at];
    });
    if (!same) return Text();
  }
  return name;
}

void ListedStories::AddByPath(const Text& path, StorySource source,
                              const std::shared_ptr<const PictureStory>& story) {
  if (path.empty() || story == nullptr) return;
  const Text key = FoldedPath(path);
  const auto found = byPath_.find(key);
  if (found == byPath_.end() || source < found->second.source) byPath_[key] = {source, story};
}

void ListedStories::AddByHash(const PictureHash& hash, StorySource source,
                              const std::shared_ptr<const PictureStory>& story) {
  if (story == nullptr) return;
  const auto found = byHash_.find(hash);
  if (found == byHash_.end() || source < found->second.source) byHash_[hash] = {source, story};
}

std::shared_ptr<const PictureStory> ListedStories::Find(const Text& path,
                                                        const PictureHash* hash) const {
  const Listed* byPath = nullptr;
  if (!path.empty()) {
    const auto found = byPath_.find(FoldedPath(path));
    if (found != byPath_.end()) byPath = &found->second;
  }
  const Listed* byHash = nullptr;
  if (hash != nullptr) {
    const auto found = byHash_.find(*hash);
    if (found != byHash_.end()) byHash = &found->second;
  }
  if (byPath != nullptr && (byHash == nullptr || byPath->source <= byHash->source))
    return byPath->story;
  return byHash != nullptr ? byHash->story : nullptr;
}
