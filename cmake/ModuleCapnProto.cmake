# The Python module's own copy of Cap'n Proto and KJ: static and position-independent, compiled
# from Debian's source of the installed version (scripts/setup.sh fetches it into .deps/), linked
# into the module and hidden there (the module exports its initialisation entry alone).
#
# An analyst's interpreter may hold another Cap'n Proto (pycapnp carries a 1.x one). Beside it,
# Debian's shared libraries would not do: the loader binds their GNU unique symbols (template
# statics, static locals of inline functions) to the copy loaded first, whatever its version, so
# whichever library comes second crashes on the other's objects. Nor would Debian's static
# archives: they are compiled for executables (local-exec thread-local storage), which a shared
# object cannot hold.

set(TORMO_CAPNP_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/capnproto-${CapnProto_VERSION}
    CACHE PATH "Debian's source of the installed Cap'n Proto, for the module's own copy")
if(NOT EXISTS ${TORMO_CAPNP_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No Cap'n Proto ${CapnProto_VERSION} source at ${TORMO_CAPNP_SOURCE_DIR}: "
                      "scripts/setup.sh fetches Debian's")
endif()

# Under the sanitizers the copy is instrumented too, so that what the module reads through it is
# checked as well, and optimised as the sanitizers advise (-O1: a third of the build time of
# -O3). Otherwise it is compiled with the flags of the environment (CXXFLAGS) at -O2, as Debian
# compiles the libraries it ships: -O3 takes a fifth more build time.
if(TORMO_SANITIZE)
  list(JOIN TORMO_SANITIZE_FLAGS " " own_flags)
  set(own_flags_args "-DCMAKE_CXX_FLAGS=${own_flags}" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
else()
  set(own_flags_args "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
endif()
# A compiler cache the build uses (ccache) serves the copy too.
set(own_launcher_arg "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
  # A launcher of several words passes as one list (LIST_SEPARATOR below).
  string(REPLACE ";" "|" own_launcher "${CMAKE_CXX_COMPILER_LAUNCHER}")
  set(own_launcher_arg "-DCMAKE_CXX_COMPILER_LAUNCHER=${own_launcher}")
endif()

include(ExternalProject)
set(own_build ${CMAKE_BINARY_DIR}/own-capnproto)
# In link order: each needs the ones after it.
set(own_archives
  ${own_build}/src/capnp/libcapnp-rpc.a
  ${own_build}/src/capnp/libcapnp.a
  ${own_build}/src/kj/libkj-async.a
  ${own_build}/src/kj/libkj.a)
ExternalProject_Add(own_capnproto
  SOURCE_DIR ${TORMO_CAPNP_SOURCE_DIR}
  BINARY_DIR ${own_build}
  CMAKE_ARGS
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release
    ${own_flags_args}
    ${own_launcher_arg}
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>  # nothing is installed
    -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DBUILD_TESTING=OFF
    -DWITH_OPENSSL=OFF
    -DWITH_ZLIB=OFF
    # Cap'n Proto 0.9 asks for CMake 3.4, which CMake 4 no longer emulates.
    -DCMAKE_POLICY_VERSION_MINIMUM=3.5
    # Only the sources that the module links are compiled.
    -DCMAKE_PROJECT_INCLUDE=${PROJECT_SOURCE_DIR}/cmake/OwnCapnProtoSources.cmake
    # A few at a time: they include the same headers and make the same templates, which a unity
    # file parses and makes once for several (a sixth less compile time).
    -DCMAKE_UNITY_BUILD=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${own_build} --target capnp-rpc
  INSTALL_COMMAND ""
  LIST_SEPARATOR |
  BUILD_BYPRODUCTS ${own_archives})
# A change to the list of sources it leaves out configures it again.
ExternalProject_Add_StepDependencies(own_capnproto configure ${PROJECT_SOURCE_DIR}/cmake/OwnCapnProtoSources.cmake)

# Headers come from libcapnp-dev, the same version, as for everything else in the build.
add_library(tormo_own_capnp_rpc INTERFACE)
target_link_libraries(tormo_own_capnp_rpc INTERFACE ${own_archives} Threads::Threads)
# Ninja builds the archives before the link that reads them (they are the build step's
# byproducts), and nothing else waits for them: the module's files compile meanwhile. Other
# generators need the whole copy built first.
if(NOT CMAKE_GENERATOR MATCHES "Ninja")
  add_dependencies(tormo_own_capnp_rpc own_capnproto)
endif()
