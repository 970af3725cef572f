// Boost.JSON and Boost.URL for the Windows build, which has no prebuilt Boost libraries: both are
// header-only through their src.hpp, compiled here once.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
