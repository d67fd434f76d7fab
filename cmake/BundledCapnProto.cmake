# Cap'n Proto from the copy of its source carried in third_party/capnproto/ (Debian's upstream
# tarball of 1.1.0, less its tests and autotools files), built as part of this build: its headers,
# its schema compiler (`capnp` and `capnpc-c++`) and its libraries, static and
# position-independent. A machine then needs no Cap'n Proto at all, which is what `pip install`
# wants: PyPI offers no source of it, and its prebuilt archives there are not position-independent.
#
# Every library the module links is this static copy, so the module holds its own Cap'n Proto,
# hidden inside it (python/CMakeLists.txt exports its initialisation entry alone), and shares an
# interpreter with any other, as the copy of cmake/ModuleCapnProto.cmake does.

# Cap'n Proto is built with its own settings, not this project's: its own language standard
# with extensions (it needs them), -O2 as Debian builds it (-O3 costs a fifth more build time),
# none of this project's warnings, include folders or tests, and only its core (no OpenSSL, zlib
# or fibers).
function(tormo_add_bundled_capnproto)
  set(BUILD_TESTING OFF CACHE BOOL "Build the bundled Cap'n Proto's tests")
  foreach(feature WITH_OPENSSL WITH_ZLIB WITH_FIBERS)
    set(${feature} OFF CACHE STRING "Feature of the bundled Cap'n Proto")
  endforeach()
  set(BUILD_SHARED_LIBS OFF)
  # Its CMake file asks for 3.6; read as 3.10, CMake 4 and 3.31 neither refuse nor warn.
  set(CMAKE_POLICY_VERSION_MINIMUM 3.10)
  unset(CMAKE_CXX_STANDARD)
  set(CMAKE_CXX_EXTENSIONS ON)
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  get_directory_property(options COMPILE_OPTIONS)
  get_directory_property(includes INCLUDE_DIRECTORIES)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "" INCLUDE_DIRECTORIES "")
  # Only what this build links or runs is built.
  add_subdirectory(${PROJECT_SOURCE_DIR}/third_party/capnproto ${CMAKE_BINARY_DIR}/capnproto EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}" INCLUDE_DIRECTORIES "${includes}")
endfunction()
tormo_add_bundled_capnproto()

file(STRINGS ${PROJECT_SOURCE_DIR}/third_party/capnproto/CMakeLists.txt version_line REGEX "^set\\(VERSION ")
string(REGEX MATCH "[0-9.]+" CapnProto_VERSION "${version_line}")
# The schema compiler rule (capnp_generate_cpp) runs the tools built here.
include(${PROJECT_SOURCE_DIR}/third_party/capnproto/cmake/CapnProtoMacros.cmake)

# The module's own copy is this one.
add_library(tormo_own_capnp_rpc INTERFACE)
target_link_libraries(tormo_own_capnp_rpc INTERFACE CapnProto::capnp-rpc)
