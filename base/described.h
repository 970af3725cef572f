// The bridge from records described with BOOST_DESCRIBE_STRUCT to the JSON reader and writer:
// describe(visitor, record) calls visitor(name, field) for each described field, in the order of
// the description, which is the order of the fields in JSON.
#pragma once

#include <boost/describe/class.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <type_traits>

namespace marvolin {

template <class V, class R>
  requires boost::describe::has_describe_members<std::remove_const_t<R>>::value
void describe(V&& v, R& record) {
  using Fields = boost::describe::describe_members<std::remove_const_t<R>, boost::describe::mod_public>;
  boost::mp11::mp_for_each<Fields>([&](auto field) { v(field.name, record.*field.pointer); });
}

}  // namespace marvolin
