#pragma once

// Turns a query `Status (C::*)(In..., Out*...)` into a Python callable
// `(self, in...) -> (status, out...)`: the leading non-pointer parameters are
// the Python arguments, the pointer parameters the outputs, each held in a
// value-initialised local for the one call. The callable is a plain function
// of (self, in...), so a registration names the inputs with py::arg as for any
// method, and pybind11 checks at compile time that it names all of them.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tuple_wrapper {

template <typename... P>
constexpr size_t countInputs() {
  return (size_t{0} + ... + (std::is_pointer<P>::value ? 0 : 1));
}

template <typename Tuple, typename Seq, size_t Offset, bool Pointee>
struct Slice;
template <typename Tuple, size_t... I, size_t Offset, bool Pointee>
struct Slice<Tuple, std::index_sequence<I...>, Offset, Pointee> {
  template <typename T>
  using element = std::conditional_t<Pointee, std::remove_pointer_t<T>, T>;
  using type = std::tuple<element<std::tuple_element_t<Offset + I, Tuple>>...>;
};

// The Python class a query runs on: a shared base of several device classes
// names the one it is instantiated for as `self_type`, so that Python passes
// the registered class and not the unregistered base.
template <typename C, typename = void>
struct SelfOf {
  using type = C;
};
template <typename C>
struct SelfOf<C, std::void_t<typename C::self_type>> {
  using type = typename C::self_type;
};

template <typename C, typename R, typename InTuple, typename OutTuple>
struct Call;
template <typename C, typename R, typename... In, typename... Out>
struct Call<C, R, std::tuple<In...>, std::tuple<Out...>> {
  template <R (C::*Query)(In..., Out*...)>
  static pybind11::tuple invoke(typename SelfOf<C>::type& self, In... in) {
    std::tuple<Out...> outputs{};
    const R status =
        std::apply([&](Out&... out) { return (self.*Query)(in..., &out...); }, outputs);
    return std::apply([&](Out&... out) { return pybind11::make_tuple(status, out...); }, outputs);
  }
};

template <auto Query>
struct Wrap;
template <typename C, typename R, typename... P, R (C::*Query)(P...)>
struct Wrap<Query> {
  static constexpr size_t kInputs = countInputs<P...>();
  using All = std::tuple<P...>;
  using In = typename Slice<All, std::make_index_sequence<kInputs>, 0, false>::type;
  using Out =
      typename Slice<All, std::make_index_sequence<sizeof...(P) - kInputs>, kInputs, true>::type;
  static constexpr auto function = &Call<C, R, In, Out>::template invoke<Query>;
};

}  // namespace tuple_wrapper

// The wrapper of one query, ready for class_::def.
template <auto Query>
constexpr auto tupleQuery() {
  return tuple_wrapper::Wrap<Query>::function;
}
