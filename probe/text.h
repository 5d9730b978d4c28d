#pragma once

// The library's text: a view of units it does not own (BasicTextView) and a
// buffer that owns them (BasicText), over char (bytes, UTF-8) or wchar_t
// (Windows' UTF-16). Of the standard strings' interface only what the
// sources use, and no standard header: the crate compiles every source as one
// unit on every build that uses it, and <string> alone would cost more than
// the whole of it.

#include <stddef.h>
#include <string.h>

#include "probe/namespace.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// `size()` units from `data()`, owned elsewhere and not necessarily
/// followed by a terminator.
template <typename Char>
class BasicTextView {
 public:
  /// "Not found", and "to the end" as a count.
  static constexpr size_t npos = static_cast<size_t>(-1);

  /// Empty.
  constexpr BasicTextView() noexcept = default;
  /// `size` units from `data`.
  constexpr BasicTextView(const Char* data, size_t size) noexcept : data_(data), size_(size) {}
  /// A terminated text (a literal), without its terminator.
  constexpr BasicTextView(const Char* text) noexcept : data_(text), size_(length_of(text)) {}
  /// Any text with data() and size() of these units: a BasicText, and in the
  /// tests the standard library's strings and views.
  template <typename Text, typename = decltype(static_cast<const Char*>(
                               static_cast<const Text*>(nullptr)->data()),
                                               static_cast<const Text*>(nullptr)->size())>
  constexpr BasicTextView(const Text& text) noexcept : data_(text.data()), size_(text.size()) {}

  constexpr const Char* data() const noexcept { return data_; }
  constexpr size_t size() const noexcept { return size_; }
  constexpr bool empty() const noexcept { return size_ == 0; }
  /// The unit at `i`, which must be below size().
  constexpr Char operator[](size_t i) const noexcept { return data_[i]; }
  constexpr const Char* begin() const noexcept { return data_; }
  constexpr const Char* end() const noexcept { return data_ + size_; }
  /// The first unit; only when not empty.
  constexpr Char front() const noexcept { return data_[0]; }
  /// The last unit; only when not empty.
  constexpr Char back() const noexcept { return data_[size_ - 1]; }

  /// Drops the first `count` units, at most size().
  constexpr void remove_prefix(size_t count) noexcept {
    data_ += count;
    size_ -= count;
  }

  /// At most `count` units from `at`, which is at most size().
  constexpr BasicTextView substr(size_t at, size_t count = npos) const noexcept {
    const size_t rest = size_ - at;
    return {data_ + at, count < rest ? count : rest};
  }

  /// True when the text begins with `prefix`.
  constexpr bool starts_with(BasicTextView prefix) const noexcept {
    return prefix.size_ <= size_ && substr(0, prefix.size_) == prefix;
  }

  /// Where `c` first occurs from `from` on, or npos.
  constexpr size_t find(Char c, size_t from = 0) const noexcept {
    for (size_t i = from; i < size_; ++i) {
      if (data_[i] == c) return i;
    }
    return npos;
  }

  /// Where `part` first occurs, or npos; an empty part at 0.
  constexpr size_t find(BasicTextView part) const noexcept {
    for (size_t i = 0; i <= size_ && part.size_ <= size_ - i; ++i) {
      if (substr(i, part.size_) == part) return i;
    }
    return npos;
  }

  /// Where any unit of `set` first occurs, or npos.
  constexpr size_t find_first_of(BasicTextView set) const noexcept {
    for (size_t i = 0; i < size_; ++i) {
      if (set.find(data_[i]) != npos) return i;
    }
    return npos;
  }

  /// Where any unit of `set` last occurs, or npos.
  constexpr size_t find_last_of(BasicTextView set) const noexcept {
    for (size_t i = size_; i > 0; --i) {
      if (set.find(data_[i - 1]) != npos) return i - 1;
    }
    return npos;
  }

  /// Copies at most `count` units from `at` to `out`; answers how many.
  size_t copy(Char* out, size_t count, size_t at = 0) const noexcept {
    const BasicTextView part = substr(at, count);
    if (part.size_ != 0) memcpy(out, part.data_, part.size_ * sizeof(Char));
    return part.size_;
  }

  /// The same units.
  friend constexpr bool operator==(BasicTextView a, BasicTextView b) noexcept {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (a.data_[i] != b.data_[i]) return false;
    }
    return true;
  }
  /// Not the same units.
  friend constexpr bool operator!=(BasicTextView a, BasicTextView b) noexcept { return !(a == b); }

 private:
  static constexpr size_t length_of(const Char* text) noexcept {
    size_t length = 0;
    while (text[length] != Char()) ++length;
    return length;
  }

  const Char* data_ = nullptr;
  size_t size_ = 0;
};

/// Text the buffer owns, always followed by a terminator (c_str()). Growing
/// it when no memory can be had ends the program as a failed build
/// ("allocating memory: out of memory", fail_out_of_memory), but for
/// try_reserve, which answers instead: so a caller never sees a text cut
/// short.
template <typename Char>
class BasicText {
 public:
  using View = BasicTextView<Char>;

  /// Empty; allocates nothing.
  constexpr BasicText() noexcept = default;
  /// A copy of the terminated `text`.
  BasicText(const Char* text) noexcept { append(View(text)); }
  /// A copy of any text with data() and size() of these units (see View).
  template <typename Text, typename = decltype(View(*static_cast<const Text*>(nullptr)))>
  BasicText(const Text& text) noexcept {
    append(View(text));
  }
  BasicText(const BasicText& other) noexcept { append(other.view()); }
  BasicText(BasicText&& other) noexcept { take(&other); }
  BasicText& operator=(const BasicText& other) noexcept {
    if (this != &other) assign(other.view());
    return *this;
  }
  BasicText& operator=(BasicText&& other) noexcept {
    if (this != &other) {
      release();
      take(&other);
    }
    return *this;
  }
  ~BasicText() noexcept { release(); }

  /// The units; writable up to size(); null for a text that never held any.
  Char* data() noexcept { return data_; }
  /// The units, terminated.
  const Char* data() const noexcept { return c_str(); }
  /// The units, followed by a terminator.
  const Char* c_str() const noexcept { return data_ != nullptr ? data_ : &kTerminator; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  /// The whole text as a view.
  View view() const noexcept { return View(c_str(), size_); }
  Char& operator[](size_t i) noexcept { return data_[i]; }
  Char operator[](size_t i) const noexcept { return data_[i]; }
  Char* begin() noexcept { return data_; }
  Char* end() noexcept { return data_ + size_; }
  const Char* begin() const noexcept { return c_str(); }
  const Char* end() const noexcept { return c_str() + size_; }
  /// The last unit; only when not empty.
  Char back() const noexcept { return data_[size_ - 1]; }

  /// Makes room for `capacity` units in all without moving them again, or
  /// answers false, the text unchanged, when no memory can be had: the one
  /// call whose caller handles running out of memory itself.
  [[nodiscard]] bool try_reserve(size_t capacity) noexcept;

  /// Empties the text, keeping its memory.
  void clear() noexcept { set_size(0); }
  /// Replaces the text with `text`, which may be part of it.
  BasicText& assign(View text) noexcept;
  /// Appends `text`, which may be part of this one.
  BasicText& append(View text) noexcept;
  /// Appends `count` times `c`.
  BasicText& append(size_t count, Char c) noexcept;
  /// Appends `c`.
  void push_back(Char c) noexcept { append(1, c); }
  /// Drops the last unit; only when not empty.
  void pop_back() noexcept { set_size(size_ - 1); }
  /// Cuts the text to `size` units or adds zero units up to it.
  void resize(size_t size) noexcept;

 private:
  static constexpr Char kTerminator = Char();

  /// Room for at least `capacity` units, more when growing, so that
  /// appending one at a time stays linear; ends the program without memory.
  void reserve_growing(size_t capacity) noexcept;
  void set_size(size_t size) noexcept {
    size_ = size;
    if (data_ != nullptr) data_[size_] = Char();
  }
  void take(BasicText* other) noexcept {
    data_ = other->data_;
    size_ = other->size_;
    capacity_ = other->capacity_;
    other->data_ = nullptr;
    other->size_ = other->capacity_ = 0;
  }
  void release() noexcept;

  Char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  ///< Units data_ holds, without the terminator.
};

/// Bytes, UTF-8 unless said otherwise: what the programs read and write.
using Text = BasicText<char>;
using TextView = BasicTextView<char>;

/// Appends `value` in decimal to `*out`.
template <typename Char>
void append_decimal(unsigned long long value, BasicText<Char>* out) noexcept {
  Char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<Char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out->push_back(digits[--count]);
}

/// Resizes the block at `*block` (null for none) to `bytes`, keeping what
/// fits. False, the block unchanged, when no memory can be had.
[[nodiscard]] bool resize_block(void** block, size_t bytes) noexcept;

/// Ends the program as a failed build for want of memory (see
/// set_failure_step in program.h for the step it names); defined with
/// fail_build.
[[noreturn]] void fail_out_of_memory() noexcept;

/// A base for the library's classes whose objects `new` makes: their memory
/// comes from resize_block, and without it the program ends
/// (fail_out_of_memory) instead of throwing.
struct OwnAllocation {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

template <typename Char>
bool BasicText<Char>::try_reserve(size_t capacity) noexcept {
  if (capacity <= capacity_) return true;
  // The terminator's unit, and a size in bytes that does not wrap.
  if (capacity >= static_cast<size_t>(-1) / sizeof(Char) - 1) return false;
  void* block = data_;
  if (!resize_block(&block, (capacity + 1) * sizeof(Char))) return false;
  data_ = static_cast<Char*>(block);
  capacity_ = capacity;
  data_[size_] = Char();
  return true;
}

template <typename Char>
void BasicText<Char>::reserve_growing(size_t capacity) noexcept {
  if (capacity <= capacity_) return;
  const size_t doubled = 2 * capacity_;
  if (!try_reserve(doubled > capacity ? doubled : capacity)) fail_out_of_memory();
}

template <typename Char>
BasicText<Char>& BasicText<Char>::assign(View text) noexcept {
  const Char* const from = text.data();
  const size_t count = text.size();
  // A part of this text is no longer than it: it fits without moving.
  reserve_growing(count);
  for (size_t i = 0; i < count; ++i) data_[i] = from[i];
  if (data_ != nullptr) set_size(count);
  return *this;
}

template <typename Char>
BasicText<Char>& BasicText<Char>::append(View text) noexcept {
  const Char* from = text.data();
  const size_t count = text.size();
  if (count == 0) return *this;
  // A part of this text moves with it when the buffer grows.
  const bool own = data_ != nullptr && from >= data_ && from <= data_ + size_;
  const size_t offset = own ? static_cast<size_t>(from - data_) : 0;
  if (count > static_cast<size_t>(-1) / 2 - size_) fail_out_of_memory();
  reserve_growing(size_ + count);
  if (own) from = data_ + offset;
  for (size_t i = 0; i < count; ++i) data_[size_ + i] = from[i];
  set_size(size_ + count);
  return *this;
}

template <typename Char>
BasicText<Char>& BasicText<Char>::append(size_t count, Char c) noexcept {
  if (count == 0) return *this;
  if (count > static_cast<size_t>(-1) / 2 - size_) fail_out_of_memory();
  reserve_growing(size_ + count);
  for (size_t i = 0; i < count; ++i) data_[size_ + i] = c;
  set_size(size_ + count);
  return *this;
}

template <typename Char>
void BasicText<Char>::resize(size_t size) noexcept {
  if (size > size_) {
    append(size - size_, Char());
  } else {
    set_size(size);
  }
}

template <typename Char>
void BasicText<Char>::release() noexcept {
  void* block = data_;
  // Shrinking to nothing frees the block and cannot fail.
  (void)resize_block(&block, 0);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

PROBE_NAMESPACE_END
}  // namespace probe
