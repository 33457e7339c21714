// An allocator whose value-less construct default-initialises: growing a
// vector of bytes leaves the new bytes uninitialised instead of zeroing them,
// for buffers that are about to be overwritten anyway.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <typename T, typename A = std::allocator<T>>
class default_init_allocator : public A {
  using Traits = std::allocator_traits<A>;

 public:
  template <typename U>
  struct rebind {
    using other = default_init_allocator<U, typename Traits::template rebind_alloc<U>>;
  };

  using A::A;

  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    Traits::construct(static_cast<A&>(*this), place, std::forward<Args>(args)...);
  }
};
