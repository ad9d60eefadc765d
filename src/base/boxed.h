// An optional value kept on the heap, with value semantics: copies copy the
// value. A large, often absent member in a record that is held by the
// thousand keeps the record small, and the value's address stays the same
// when the record moves.
#pragma once

#include <memory>
#include <utility>

namespace vantorel::base {

template <typename T>
class Boxed {
  public:
    Boxed() = default;
    Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    // Equal when both are empty or both hold equal values.
    friend bool operator==(const Boxed& a, const Boxed& b) {
        if (!a || !b) return a.has_value() == b.has_value();
        return *a == *b;
    }

  private:
    std::unique_ptr<T> value_;
};

}  // namespace vantorel::base
