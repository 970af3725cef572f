# The libraries of the Windows build: Boost's header-only parts from an include folder that holds
# nothing but Boost (the build machine's other headers would break mingw), JSON and URL compiled
# from their src.hpp in one library, and the static libcurl that scripts/build-windows builds.
set(MARVOLIN_BOOST_INCLUDE "" CACHE PATH "A folder whose only content is Boost's header folder")
if(NOT MARVOLIN_BOOST_INCLUDE)
  message(FATAL_ERROR "The Windows build needs MARVOLIN_BOOST_INCLUDE (scripts/build-windows sets it)")
endif()

# Beast and JSON objects exceed the 32,767 sections of the plain object format.
add_compile_options(-Wa,-mbig-obj)
# The C runtime's localtime_r and gmtime_r, which mingw gives only on request.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

add_library(marvolin_boost_headers INTERFACE)
target_include_directories(marvolin_boost_headers SYSTEM INTERFACE ${MARVOLIN_BOOST_INCLUDE})
# Asio's sockets and its AcceptEx.
target_link_libraries(marvolin_boost_headers INTERFACE ws2_32 mswsock)
add_library(Boost::headers ALIAS marvolin_boost_headers)

add_library(marvolin_boost_compiled STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_compiled.cpp)
target_link_libraries(marvolin_boost_compiled PUBLIC marvolin_boost_headers)
add_library(Boost::json ALIAS marvolin_boost_compiled)
add_library(Boost::url ALIAS marvolin_boost_compiled)

find_package(CURL CONFIG REQUIRED)

# The tests run under wine, on the build machine.
find_program(MARVOLIN_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVOLIN_WINE})
