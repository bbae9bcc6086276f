#include "store/text_arena.h"

#include <cstring>
#include <new>

#include "platform/big_pages.h"

TextArena::Chunk::Chunk(size_t size) : size_(size) {
  if (!big_pages_wanted(size)) {
    data_ = new char[size];
    return;
  }
  size_ = big_pages_size(size);
  data_ = static_cast<char*>(big_pages_alloc(size_));
  if (data_ == nullptr) throw std::bad_alloc();
  big_ = true;
}

TextArena::Chunk::~Chunk() {
  if (big_)
    big_pages_free(data_, size_);
  else
    delete[] data_;
}

const char* TextArena::copy(std::string_view url, std::string_view title) {
  const size_t size = url.size() + title.size() + 2;
  char* text;
  if (size > kSmallChunk / 4) {
    // A text this long gets a chunk of its own, so the current one keeps its room.
    chunks_.emplace_back(size);
    text = chunks_.back().data();
  } else {
    if (size > left_) {
      // A small store stays small; a large one grows a large page at a time.
      if (bytes_ < kBigPage) {
        chunks_.emplace_back(kSmallChunk);
      } else if (!spare_.empty()) {
        chunks_.push_back(std::move(spare_.back()));
        spare_.pop_back();
      } else {
        chunks_.emplace_back(kBigPage);
      }
      next_ = chunks_.back().data();
      left_ = chunks_.back().size();
    }
    text = next_;
    next_ += size;
    left_ -= size;
  }
  // An empty view may have no data at all, which memcpy must not be given.
  if (!url.empty()) std::memcpy(text, url.data(), url.size());
  text[url.size()] = '\0';
  if (!title.empty()) std::memcpy(text + url.size() + 1, title.data(), title.size());
  text[url.size() + 1 + title.size()] = '\0';
  bytes_ += size;
  return text;
}

void TextArena::adopt_spare(TextArena& other) {
  spare_ = std::move(other.spare_);
  other.spare_.clear();
}

void TextArena::keep_spare(TextArena&& replaced) {
  spare_.clear();
  for (Chunk& c : replaced.chunks_)
    if (c.big() && c.size() == kBigPage) {
      pages_not_needed(c.data(), c.size());
      spare_.push_back(std::move(c));
    }
  replaced = TextArena();
}
