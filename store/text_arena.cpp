#include "store/text_arena.h"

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

char* TextArena::room_for(size_t size) {
  // A text this long gets a chunk of its own, so the current one keeps its room.
  if (size > kSmallChunk / 4) {
    chunks_.emplace_back(size + kReadPast);
    return chunks_.back().data();
  }
  // A small store stays small; a large one grows a large page at a time.
  if (bytes_ < kBigPage) {
    chunks_.emplace_back(kSmallChunk);
  } else if (!spare_.empty()) {
    chunks_.push_back(std::move(spare_.back()));
    spare_.pop_back();
  } else {
    chunks_.emplace_back(kBigPage);
  }
  char* text = chunks_.back().data();
  next_ = text + size;
  left_ = chunks_.back().size() - size;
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
