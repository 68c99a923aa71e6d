// The pictures' stories from arbitrary text: each source's parser on the
// bytes as they come, and the bytes as the inner text of a downloaded item.
// Every story that comes out holds UTF-8 strings within the limit, names its
// picture somehow, and a link it offers to open is an http or https address
// with nothing in it that could end it early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/story.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckText(const std::string& text) {
  Require(text.size() <= kStoryMaxStringBytes);
  Require(IsValidUtf8(text));
}

// An address that may be handed to the browser.
void CheckOpenable(const std::string& link) {
  if (link.empty()) return;
  std::string scheme = link.substr(0, 8);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  Require(scheme.rfind("http://", 0) == 0 || scheme == "https://");
  for (const char c : link)
    Require(static_cast<unsigned char>(c) > 0x20 && c != 0x7F && c != '"' && c != '\\');
  Require(IsValidUtf8(link));
}

void CheckStories(const std::vector<ToldStory>& stories) {
  ListedStories book;
  for (const ToldStory& told : stories) {
    Require(!told.story.empty());
    Require(!told.paths.empty() || told.hash.has_value());
    CheckText(told.story.title);
    CheckText(told.story.description);
    CheckText(told.story.credit);
    CheckText(told.story.link);
    for (const std::string& path : told.paths) CheckText(path);
    CheckOpenable(OpenableLink(told.story.link));
    auto shared = std::make_shared<const PictureStory>(told.story);
    for (const std::string& path : told.paths) {
      book.AddByPath(path, StorySource::DesktopValue, shared);
      Require(book.Find(path, nullptr) != nullptr);
    }
    if (told.hash) {
      book.AddByHash(*told.hash, StorySource::DownloadedReply, shared);
      Require(book.Find(Text(), &*told.hash) != nullptr);
    }
  }
}

// text as a JSON string literal.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckStories(ParseLockScreenStory(text));
  CheckStories(ParseDownloadedReplies(text));
  CheckStories(ParseDesktopCreatives(text));
  CheckStories(ParseDownloadedReplies(R"({"batchrsp":{"items":[{"item":)" + Quoted(text) + "}]}}"));
  (void)HashFromBase64(text);
  const std::string link = OpenableLink(text);
  Require(link.size() <= text.size());
  CheckOpenable(link);
  const Text path(text);
  const Text name = NameInFolder(path, {"C:\\LocalState\\Assets", "C:\\LOCALS~1\\Assets"});
  Require(name.find('/') == Text::npos && name != "." && name != "..");
  (void)PathFolderPart(path);
  return 0;
}
