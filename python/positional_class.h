#pragma once

// pybind11's class_ whose named arguments are positional-only. The names are
// there for help(); were they keywords too, two parameters of one type with
// their names swapped in a registration would take each other's values from a
// keyword call, and no positional call would show it.

#include <pybind11/pybind11.h>

#include <type_traits>
#include <utility>

template <typename T, typename... Options>
class PositionalClass : public pybind11::class_<T, Options...> {
  using Base = pybind11::class_<T, Options...>;

 public:
  using Base::Base;

  // Every def form of class_ (methods, constructors, factories) ends in its
  // extras, so py::pos_only() goes last, after the names it closes.
  template <typename... Args>
  PositionalClass& def(Args&&... args) {
    if constexpr ((std::is_base_of<pybind11::arg, std::decay_t<Args>>::value || ...)) {
      Base::def(std::forward<Args>(args)..., pybind11::pos_only());
    } else {
      Base::def(std::forward<Args>(args)...);
    }
    return *this;
  }
};
